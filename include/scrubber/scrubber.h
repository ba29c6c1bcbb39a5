/*
 * scrubber.h - the C interface of the uninstall entry library
 * (libscrubber.so).
 *
 * The library keeps one enciphered marker in the machine registry of the
 * suite's data root ($KEX_ROOT, see the platform layer) which says that an
 * administrator allowed the stored accounts to be removed. The account
 * library writes and checks it; the suite's uninstaller calls UnInstall().
 *
 * Every function may be called from any thread of any process; each call
 * opens what it needs and closes it again. Nothing is shown to the user.
 *
 * Results (int):
 *   SCRUBBER_OK               0  success / a valid marker is present
 *   SCRUBBER_CIPHER_FAILED    1  no key set can be used, the marker cannot be
 *                                deciphered, or the settings are invalid
 *   SCRUBBER_REGISTRY_FAILED  2  the registry cannot be written or a
 *                                deletion failed
 *   SCRUBBER_NO_MARKER        3  no marker, an empty one, or one that does
 *                                not begin with the marker text
 */
#ifndef SCRUBBER_SCRUBBER_H_
#define SCRUBBER_SCRUBBER_H_

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SCRUBBER_BUILDING)
#define SCRUBBER_API __attribute__((visibility("default")))
#else
#define SCRUBBER_API
#endif

#define SCRUBBER_OK 0
#define SCRUBBER_CIPHER_FAILED 1
#define SCRUBBER_REGISTRY_FAILED 2
#define SCRUBBER_NO_MARKER 3

/* 0 when a valid marker is present; 1 when the key set cannot be used or the
 * marker cannot be deciphered; 3 when there is no (or an empty, or a foreign)
 * marker. */
SCRUBBER_API int CheckEntry(void);

/* enable != 0: writes a new marker (0; 1 when no key set can encipher it;
 * 2 when it cannot be stored). enable == 0: removes the marker key (0; 2 when
 * its parent key is missing or the deletion fails). */
SCRUBBER_API int EnableUnInstall(int enable);

/* With a valid marker: removes the server's protected settings record, the
 * stored accounts and the marker (0; 2 when a deletion fails). Without one:
 * returns CheckEntry()'s result and removes nothing. */
SCRUBBER_API int UnInstall(void);

#ifdef __cplusplus
}
#endif

#endif /* SCRUBBER_SCRUBBER_H_ */
