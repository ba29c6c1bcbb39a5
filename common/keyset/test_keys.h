// Test support: two fixed RSA-1024 exchange keys, so that tests whose
// outcome depends on key material (a wrong key that happens to leave valid
// padding behind) give the same result on every run.
#pragma once

#include <string_view>

#include "common/keyset/key_files.h"
#include "platform/data_root.h"

namespace kex::testing {

inline constexpr char kExchangeKeyA[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAKkL7/fnrAz/Aifd\n"
    "Vr+aV861U4dKg52+nHG9y0c+6nV0XfKrE+uq8sOBY1NbRikD/vAIhn4mDjCLh1h1\n"
    "Ih9uAFhA312HD1sYPmx2E6zPaxxDM5W4nlh2LsXCg1ohidCTI2M0pzlNL81k9VJP\n"
    "GJE6UV69w+wcDFuMmSY13MSIl7QBAgMBAAECgYBz5d9MU+W9s0hDFJlZG/R/oAn4\n"
    "g7ng+MJBqSIpYpVUmcefjHNH7BgsuhTjHXzoufibkPzEmEq6Na9Bkm0mp0BMI/hI\n"
    "tBc+SMOrufIo6hLjL455Ly/9HaQzZ2phSTbrQRKgfNDvNAzafIW4G+bkwxVH8GF9\n"
    "xq1rcCewiQB6uORuEQJBANpR5OZC033v6hAanCBXiLW+0uDhFhBFae9ouM2w+q6l\n"
    "YaEK+DKuUljIm7Jn//INlE+4oonoymeAW9T53GDrSx8CQQDGOPwfztFljzrrcXLL\n"
    "IdAdTA3P9hK2TqGnxSQTdtAmRrVwO3E6+zAD2uqcDqniW+5Qi7JbuJQk62ORoNzv\n"
    "OjzfAkEAyKQW399uiwEgdahe8AJCa/VxzKZQJqgEkbgGj1MlL7hiHyT7sWgv2dST\n"
    "8sRNnuEH+rRO/LtquPBodTUkahYUNQJABTeowzmRX2f2uA3DZL9eF/dRgcDLW0sU\n"
    "jDLvMSf2cJt52RtnbpL//4n6lOL568BZtHsI1cs08wfTFhky14Uj5wJAc/hJgYsq\n"
    "3O4T/q6elp5ulvx06C+WGK+e7iNotGrVjghx5iPBbYDRncZoQxwZA6PJNlsbYNLL\n"
    "/l0Y4GbNfr/fCA==\n"
    "-----END PRIVATE KEY-----\n";

inline constexpr char kExchangeKeyB[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBALZg9WNiqoonSpK7\n"
    "YEeLvA13hxYZZUhhTsGMiEp8qPPR9GmLo2BATEPaFE8AP7FB7Xwg83y1ya2H7KRX\n"
    "aoYbcWAjtOJkzrcoDbipIOSQ4KgkS7u4z4pSJFXgrQqP5S1re8EsPe/OqT+DyoEE\n"
    "DK79lR69N+VgCxZcvbiGJNTxCJu3AgMBAAECgYAhIHtyEfnoHjrtbBuQ41DFIXDo\n"
    "ErTS8NndTilzXjFSGFDM2xBR61vu9y25K9Jl4BPC+DlB7cM0Qfw53ab7tQBip1GY\n"
    "4mQJhFKxsyA174Rqofy332yq5t9J1EGvLrPc3Vws48KluYa9fQEQi0Vh0GcWq5+6\n"
    "7cspNQYgpds7sKkgAQJBAOtMHGoaMHKIh7aQjT1BsMW1/gBut0FpKBR0DdAM2v+U\n"
    "41cqN8anNfZfiQEwj5kmDyl5C7m26+Wi7gjZdBmKjJcCQQDGbOXkv/gT4Z7uDLSU\n"
    "bjtcXME+eWBomRlroYP3hX4YGDHKa5nVgNqtGtl3YKiO6LcWtGL+SKkVvhwfyqgn\n"
    "563hAkB3YnK4Uvlp42QYeVdwUThD2Ic76PEKOzSezBOGED+9lemTfFQ4cvaqPubg\n"
    "t6bkaa8ft87/N5SROw3TZ6HEo8uZAkAHhIq1Pvy0LCEsXbjdwstm9XCw4EJh1CMd\n"
    "a9InJ5yeZxRD2g3LBAXE9zZ0Cmp4d6KwLodtoO0fEMPaBICYenOhAkEA2Vpydtfb\n"
    "f96GKuo/O1SmdQjwKOniiDj53o5ke+wrYhpEd8A8buqCA1+wIOPeGl3NYPD2ZDG2\n"
    "O2vuByzgJEpshA==\n"
    "-----END PRIVATE KEY-----\n";

// Writes `pem` as the container `name` of `root` (creating the key folder).
// Returns false when the file cannot be written.
bool InstallContainer(const platform::DataRoot& root, std::string_view name, std::string_view pem);

}  // namespace kex::testing
