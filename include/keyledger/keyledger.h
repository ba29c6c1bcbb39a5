/*
 * keyledger.h - the C interface of the account library (libkeyledger.so).
 *
 * Call InitialPassword() once before any other function and
 * PassFreeLibrary() before unloading. Any thread of any process may call
 * any function; the library serialises access itself.
 *
 * Results: functions declared KL_RESULT return a 32-bit value whose low 16
 * bits are a PW_ERROR_* code (compare the low word only). Functions declared
 * KL_BOOL return 0 or 1.
 *
 * Layouts: a function whose name ends in _64 takes a layout argument beside
 * its record: 0 selects the 16-camera records (KL_PRIVILEGE_RECORD_16,
 * KL_GUEST_RECORD_16), 1 the 64-camera records (KL_PRIVILEGE_RECORD_64,
 * KL_GUEST_RECORD_64). The function without _64 uses layout 0.
 *
 * Records are packed and little-endian; texts are NUL-terminated UTF-8 in
 * fixed fields (a field of n bytes holds n - 1 bytes of text). Records stay
 * owned by the caller.
 */
#ifndef KEYLEDGER_KEYLEDGER_H_
#define KEYLEDGER_KEYLEDGER_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KEYLEDGER_BUILDING)
#define KEYLEDGER_API __attribute__((visibility("default")))
#else
#define KEYLEDGER_API
#endif

#ifdef __cplusplus
#define KL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

typedef uint32_t KL_RESULT;
typedef int KL_BOOL;
/* A window handle of the calling application (native width); 0 = none. */
typedef uintptr_t KL_WINDOW;

/* How a window closed (the results of the account setup window and the
 * Valid Group List). */
#define KL_WINDOW_OK 1
#define KL_WINDOW_CANCEL 2

/* Result codes (low 16 bits of a KL_RESULT). */
#define PW_ERROR_OK 0x0000
#define PW_ERROR_REGISTRY_READONLY 0x0001
#define PW_ERROR_NO_SERVER 0x0002
#define PW_ERROR_NOT_LOCAL 0x000A
#define PW_ERROR_FULL 0xFFDD
#define PW_ERROR_CANNOT_CHANGE 0xFFED
#define PW_ERROR_MUST_CHANGE 0xFFEE
#define PW_ERROR_NOT_SUPPORTED 0xFFF0
#define PW_ERROR_SAFE_MODE 0xFFF1
#define PW_ERROR_NO_PERMIT 0xFFF3
#define PW_ERROR_LOCK 0xFFF4
#define PW_ERROR_MODE 0xFFF5
#define PW_ERROR_NO_USER 0xFFF6
#define PW_ERROR_DISABLED 0xFFF8
#define PW_ERROR_CANCEL 0xFFF9
#define PW_ERROR_NO_ACCOUNT 0xFFFA
#define PW_ERROR_PARAM 0xFFFB
#define PW_ERROR_GUEST_DISABLED 0xFFFC
#define PW_ERROR_OVERFLOW 0xFFFD
#define PW_ERROR_PASSWORD 0xFFFE
#define PW_ERROR_SAVE 0xFFFF

/* Application page numbers with a special meaning. */
#define KL_APP_PAGE1_A 1006
#define KL_APP_PAGE1_SAFE_MODE 1007

/* lParam of the "KexPasswordUpdateMSG" broadcast (wParam 0x87978377). */
#define KL_NOTICE_LOGIN 1
#define KL_NOTICE_LOGOUT 2
#define KL_NOTICE_EXCHANGE 3

#pragma pack(push, 1)

/* The privileges of one application page. */
typedef struct MB_STC_PS_83 {
  uint64_t camera_mask; /* bit n = camera n+1 */
  uint16_t fn;          /* function bits of the page */
  uint64_t audio_mask;  /* bit n = audio channel n+1 */
  uint16_t fn2;         /* function bits, second word */
  uint8_t reserved[20];
} MB_STC_PS_83;

/* Privilege record, 64-camera layout (236 bytes). */
typedef struct KL_PRIVILEGE_RECORD_64 {
  char id[33];
  char password[33];
  MB_STC_PS_83 privilege; /* of the page asked for */
  uint16_t word134;
  uint8_t settings[128]; /* the account's settings block */
} KL_PRIVILEGE_RECORD_64;

/* Privilege record, 16-camera layout (204 bytes). */
typedef struct KL_PRIVILEGE_RECORD_16 {
  char id[33];
  char password[33];
  uint16_t camera_mask;
  uint16_t fn;
  uint16_t audio_mask;
  uint16_t fn2;
  uint16_t word134;
  uint8_t settings[128];
} KL_PRIVILEGE_RECORD_16;

/* Guest record, 64-camera layout (204 bytes). */
typedef struct KL_GUEST_RECORD_64 {
  char password[34];
  MB_STC_PS_83 privilege;
  uint16_t word134;
  uint8_t settings[128];
} KL_GUEST_RECORD_64;

/* Guest record, 16-camera layout (172 bytes). */
typedef struct KL_GUEST_RECORD_16 {
  char password[34];
  uint16_t camera_mask;
  uint16_t fn;
  uint16_t audio_mask;
  uint16_t fn2;
  uint16_t word134;
  uint8_t settings[128];
} KL_GUEST_RECORD_16;

/* Change-password request (passed by value). The parent window has the
 * native width of a handle in this process. */
#define KL_CHANGE_NEW_PASSWORD 0x1u
#define KL_CHANGE_NEW_HINT 0x2u
typedef struct KL_CHANGE_PASSWORD_REQUEST {
  uint32_t change_mask; /* KL_CHANGE_NEW_PASSWORD | KL_CHANGE_NEW_HINT */
  char id[34];
  char old_password[34];
  char new_password[34];
  char new_hint[66];
  KL_WINDOW parent;
  uint8_t show_dialog; /* show the change-password dialog */
  uint8_t option_a;
  uint8_t option_b;
  uint8_t pad;
} KL_CHANGE_PASSWORD_REQUEST;

typedef struct KL_HINT_REQUEST {
  char id[33];
  char hint[66]; /* filled */
} KL_HINT_REQUEST;

typedef struct KL_SET_HINT_REQUEST {
  char id[33];
  char new_hint[65];
  char password[33];
} KL_SET_HINT_REQUEST;

/* Restart pair. */
typedef struct KL_USER_PAIR {
  char id[33];
  char password[33];
} KL_USER_PAIR;

/* E-mail record handed to the host's e-mail callback (2572 bytes). */
typedef struct KL_EMAIL_RECORD {
  char id[33];
  char password[33];
  char address[2500];
  uint8_t reserved[2];
  int32_t zero;
} KL_EMAIL_RECORD;

/* Extended privilege record of GetPrivilegeEX_S (layout 1: 40-byte sets in
 * the caller's array; layout 0: 8-byte sets of four u16). The array pointer
 * has the native width. */
typedef struct KL_PRIVILEGE_EX_RECORD {
  char id[33];
  char password[33];
  uint16_t level;    /* out */
  uint8_t disabled;  /* out */
  uint8_t pad;
  uint16_t word134;  /* out */
  uint8_t settings[128];     /* out */
  int32_t count;     /* in: capacity of `sets` in sets; out: sets gathered */
  void* sets;        /* caller's array, page 1 first */
} KL_PRIVILEGE_EX_RECORD;

/* A short privilege set (layout 0 of the extended record). */
typedef struct KL_SHORT_SET {
  uint16_t camera_mask;
  uint16_t fn;
  uint16_t audio_mask;
  uint16_t fn2;
} KL_SHORT_SET;

/* DVRClientFt command record. */
typedef struct KL_DVR_COMMAND {
  int32_t command;     /* 1 add, 2 remove, 3 rename, 4 announce, 5 synchronise, 6 backup, 7 drop host info */
  int32_t kind;        /* 1 = DVR; the server passes 2 and 4 for other clients, -1 with command 6 */
  const char* name;    /* client name, or "BackExport" / "BackupImport" with command 6 */
  void* argument;      /* a new name (command 3) or a KL_BUFFER_DESCRIPTOR (command 6) */
} KL_DVR_COMMAND;

/* Buffer descriptor of DVRClientFt command 6. */
typedef struct KL_BUFFER_DESCRIPTOR {
  uint32_t zero;       /* must be 0 */
  uint32_t sixteen;    /* must be 16 */
  uint32_t* size;      /* in: capacity; out: size needed or written */
  void* buffer;
} KL_BUFFER_DESCRIPTOR;

/* Host request of PassGetHostsInfo_S. */
typedef struct KL_HOST_REQUEST {
  int32_t mode;        /* must be 1 */
  uint8_t unused[4];
  char id[36];
  char password[36];
  int32_t size;        /* in: capacity of `buffer`; out: size needed or written */
  void* buffer;
} KL_HOST_REQUEST;

#pragma pack(pop)

KL_STATIC_ASSERT(offsetof(KL_PRIVILEGE_EX_RECORD, level) == 66 &&
                     offsetof(KL_PRIVILEGE_EX_RECORD, disabled) == 68 &&
                     offsetof(KL_PRIVILEGE_EX_RECORD, word134) == 70 &&
                     offsetof(KL_PRIVILEGE_EX_RECORD, settings) == 72 &&
                     offsetof(KL_PRIVILEGE_EX_RECORD, count) == 200 &&
                     offsetof(KL_PRIVILEGE_EX_RECORD, sets) == 204,
                 "extended privilege record fields");
KL_STATIC_ASSERT(sizeof(KL_SHORT_SET) == 8, "short set");
KL_STATIC_ASSERT(offsetof(KL_HOST_REQUEST, id) == 8 && offsetof(KL_HOST_REQUEST, password) == 44 &&
                     offsetof(KL_HOST_REQUEST, size) == 80 && offsetof(KL_HOST_REQUEST, buffer) == 84,
                 "host request fields");

KL_STATIC_ASSERT(sizeof(MB_STC_PS_83) == 40, "MB_STC_PS_83");
KL_STATIC_ASSERT(offsetof(MB_STC_PS_83, fn) == 8 && offsetof(MB_STC_PS_83, audio_mask) == 10 &&
                     offsetof(MB_STC_PS_83, fn2) == 18,
                 "MB_STC_PS_83 fields");
KL_STATIC_ASSERT(sizeof(KL_PRIVILEGE_RECORD_64) == 236, "privilege record 64");
KL_STATIC_ASSERT(offsetof(KL_PRIVILEGE_RECORD_64, privilege) == 66 &&
                     offsetof(KL_PRIVILEGE_RECORD_64, word134) == 106 &&
                     offsetof(KL_PRIVILEGE_RECORD_64, settings) == 108,
                 "privilege record 64 fields");
KL_STATIC_ASSERT(sizeof(KL_PRIVILEGE_RECORD_16) == 204, "privilege record 16");
KL_STATIC_ASSERT(offsetof(KL_PRIVILEGE_RECORD_16, camera_mask) == 66 &&
                     offsetof(KL_PRIVILEGE_RECORD_16, fn2) == 72 &&
                     offsetof(KL_PRIVILEGE_RECORD_16, word134) == 74 &&
                     offsetof(KL_PRIVILEGE_RECORD_16, settings) == 76,
                 "privilege record 16 fields");
KL_STATIC_ASSERT(sizeof(KL_GUEST_RECORD_64) == 204, "guest record 64");
KL_STATIC_ASSERT(offsetof(KL_GUEST_RECORD_64, privilege) == 34 &&
                     offsetof(KL_GUEST_RECORD_64, word134) == 74 &&
                     offsetof(KL_GUEST_RECORD_64, settings) == 76,
                 "guest record 64 fields");
KL_STATIC_ASSERT(sizeof(KL_GUEST_RECORD_16) == 172, "guest record 16");
KL_STATIC_ASSERT(offsetof(KL_GUEST_RECORD_16, camera_mask) == 34 &&
                     offsetof(KL_GUEST_RECORD_16, word134) == 42 &&
                     offsetof(KL_GUEST_RECORD_16, settings) == 44,
                 "guest record 16 fields");
KL_STATIC_ASSERT(offsetof(KL_CHANGE_PASSWORD_REQUEST, old_password) == 38 &&
                     offsetof(KL_CHANGE_PASSWORD_REQUEST, new_password) == 72 &&
                     offsetof(KL_CHANGE_PASSWORD_REQUEST, new_hint) == 106 &&
                     offsetof(KL_CHANGE_PASSWORD_REQUEST, parent) == 172 &&
                     offsetof(KL_CHANGE_PASSWORD_REQUEST, show_dialog) == 172 + sizeof(KL_WINDOW),
                 "change-password request fields");
KL_STATIC_ASSERT(sizeof(KL_HINT_REQUEST) == 99, "hint request");
KL_STATIC_ASSERT(sizeof(KL_SET_HINT_REQUEST) == 131 &&
                     offsetof(KL_SET_HINT_REQUEST, password) == 98,
                 "set-hint request");
KL_STATIC_ASSERT(sizeof(KL_USER_PAIR) == 66, "user pair");
KL_STATIC_ASSERT(sizeof(KL_EMAIL_RECORD) == 2572 && offsetof(KL_EMAIL_RECORD, zero) == 2568,
                 "e-mail record");

/* The host's e-mail sender: `count` records from `records`. */
typedef int (*KL_EMAIL_CALLBACK)(int count, const KL_EMAIL_RECORD* records);

/* ---- Life cycle and settings ---- */
KEYLEDGER_API KL_BOOL InitialPassword(void);
KEYLEDGER_API int PassFreeLibrary(void);
KEYLEDGER_API KL_RESULT HaveAccount(void);
KEYLEDGER_API KL_BOOL GetKexPWVersion(uint32_t* out1, uint32_t* out2);
KEYLEDGER_API KL_BOOL SetAutoStartBits(uint32_t bits);
KEYLEDGER_API KL_BOOL ChecknCleanASBit(uint32_t bit);
KEYLEDGER_API KL_EMAIL_CALLBACK SetEMailCallback(KL_EMAIL_CALLBACK callback);
KEYLEDGER_API KL_BOOL SetPassStateCallback(void);
KEYLEDGER_API int IsRemoteServerOnLine(void);
/* The account setup window. Returns what the window returns: KL_WINDOW_OK
 * after OK (the changes are saved), KL_WINDOW_CANCEL after Cancel (nothing
 * changed); else PW_ERROR_NO_SERVER (2, like Cancel: the server does not run),
 * PW_ERROR_SAFE_MODE, PW_ERROR_LOCK, or PW_ERROR_SAVE (OK was pressed and the
 * changes are in the shared store, but they could not be saved). */
KEYLEDGER_API KL_RESULT ShowPassSetDlg(KL_WINDOW parent);
/* The Valid Group List alone (the DVR list and its groups): KL_WINDOW_OK,
 * KL_WINDOW_CANCEL, PW_ERROR_SAFE_MODE, PW_ERROR_LOCK or PW_ERROR_SAVE. */
KEYLEDGER_API KL_RESULT DVRID_SETDLG_DoModal(KL_WINDOW parent);
/* The directory settings dialog (directory server, sign-in, containers, the
 * levels of the directory's groups, synchronisation, directory mode):
 * KL_WINDOW_OK when the settings were saved, KL_WINDOW_CANCEL, or
 * PW_ERROR_SAFE_MODE / PW_ERROR_LOCK. A change of directory mode takes effect
 * when the programs restart. */
KEYLEDGER_API KL_RESULT OpenADSettingDialog(void);
KEYLEDGER_API KL_RESULT PassUncoverAVIPassword(void);
KEYLEDGER_API KL_RESULT PassGetHostsInfo(int unused, void* p1, void* p2);

/* Bounded waits, for a server's worker threads. SetLockWaitLimit bounds every
 * later wait of the calling thread for the library's mutexes to `milliseconds`
 * (0, the default: no bound). A call whose wait runs out fails as it fails
 * when a lock cannot be taken (PW_ERROR_LOCK for most; PW_ERROR_PASSWORD from
 * the privilege checks; boolean functions their failure answer), so a caller
 * asks LastLockWaitHolder after the call: it answers, and clears, the id of
 * the process that held the mutex when the calling thread's last bounded wait
 * ran out, -1 when that process is not known, 0 when no wait of this thread
 * ran out since the last call. */
KEYLEDGER_API void SetLockWaitLimit(uint32_t milliseconds);
KEYLEDGER_API int32_t LastLockWaitHolder(void);

/* ---- Login family ---- */
KEYLEDGER_API KL_RESULT Login_R_64(int app, int reserved1, int layout, void* record, int reserved2,
                                   int reserved3);
KEYLEDGER_API KL_RESULT Login_64(int app, int reserved1, int layout, void* record, int reserved2);
KEYLEDGER_API KL_RESULT Login(int app, int reserved1, void* record, int reserved2);
KEYLEDGER_API KL_RESULT Login_R(int app, int reserved1, void* record, int reserved2, int reserved3);
KEYLEDGER_API KL_RESULT LoginDialogEx_64(int app, int reserved1, const char* title, int layout,
                                         void* record, int reserved2, int retries, KL_WINDOW parent,
                                         int option_a, int option_b);
KEYLEDGER_API KL_RESULT LoginDialog_64(int app, int reserved1, int layout, void* record,
                                       int reserved2, int retries, KL_WINDOW parent, int option_a,
                                       int option_b);
KEYLEDGER_API KL_RESULT LoginDialogEx(int app, int reserved1, const char* title, void* record,
                                      int reserved2, int retries, KL_WINDOW parent, int option_a,
                                      int option_b);
KEYLEDGER_API KL_RESULT LoginDialog(int app, int reserved1, void* record, int reserved2,
                                    int retries, KL_WINDOW parent, int option_a, int option_b);
KEYLEDGER_API KL_BOOL Logout(int mode, int reserved, int kind);
KEYLEDGER_API KL_RESULT ExchangID_64(int app, int reserved1, int layout, void* record,
                                     KL_WINDOW parent, int reserved2);
KEYLEDGER_API KL_RESULT ExchangID_R_64(int app, int reserved1, int layout, void* record,
                                       KL_WINDOW parent, int reserved2);
KEYLEDGER_API KL_RESULT ExchangID(int app, int reserved1, void* record, KL_WINDOW parent,
                                  int reserved2);
KEYLEDGER_API KL_RESULT ExchangID_R(int app, int reserved1, void* record, KL_WINDOW parent,
                                    int reserved2);
KEYLEDGER_API KL_RESULT ExchangIDDialog_64(int app, int reserved1, int layout, void* record,
                                           KL_WINDOW parent, int reserved2);
KEYLEDGER_API KL_RESULT ExchangIDDialog(int app, int reserved1, void* record, KL_WINDOW parent,
                                        int reserved2);
KEYLEDGER_API KL_BOOL IsIDExchanged(const char* id);
KEYLEDGER_API KL_BOOL GetCurUser_64(int app, int caller_kind, int layout, void* record, int source,
                                    int reserved);
KEYLEDGER_API KL_BOOL GetCurUser(int app, int caller_kind, void* record, int source, int reserved);
KEYLEDGER_API KL_RESULT SetReStartID(int mode, const KL_USER_PAIR* pair);
KEYLEDGER_API KL_RESULT GetReStartID(int mode, KL_USER_PAIR* pair);

/* ---- Query family ---- */
KEYLEDGER_API KL_RESULT GetPrivilege2_64(int app, int layout, void* record, int reserved);
KEYLEDGER_API KL_RESULT GetPrivilege_64(int app, int layout, void* record);
KEYLEDGER_API KL_RESULT GetPrivilege_R_64(int app, int layout, void* record, int cache_mode);
KEYLEDGER_API KL_RESULT GetPrivilege2(int app, void* record, int reserved);
KEYLEDGER_API KL_RESULT GetPrivilege(int app, void* record);
KEYLEDGER_API KL_RESULT GetPrivilege_R(int app, void* record, int cache_mode);
KEYLEDGER_API KL_RESULT GuestLimits_R_64(int app, int layout, void* guest_record, int reserved);
KEYLEDGER_API KL_RESULT GuestLimits_64(int app, int layout, void* guest_record);
KEYLEDGER_API KL_RESULT GuestLimits_R(int app, void* guest_record, int reserved);
KEYLEDGER_API KL_RESULT GuestLimits(int app, void* guest_record);
KEYLEDGER_API KL_RESULT IsIDVaild_R(const char* id, int reserved);
KEYLEDGER_API KL_RESULT IsIDVaild(const char* id);
KEYLEDGER_API KL_RESULT GetHint_R(KL_HINT_REQUEST* request);
KEYLEDGER_API KL_RESULT GetHint(KL_HINT_REQUEST* request);
KEYLEDGER_API int MyGroupIs_R_2(const char* id, int reserved1, int reserved2);
KEYLEDGER_API int MyGroupIs_2(const char* id, int reserved);
KEYLEDGER_API int MyGroupIs_R(const char* id, int reserved);
KEYLEDGER_API int MyGroupIs(const char* id);

/* ---- Change family ---- */
KEYLEDGER_API KL_RESULT ChangePassWD_R(int reserved1, KL_CHANGE_PASSWORD_REQUEST request,
                                       int reserved2);
KEYLEDGER_API KL_RESULT ChangePassWD(int reserved, KL_CHANGE_PASSWORD_REQUEST request);
KEYLEDGER_API KL_RESULT SetHint(const KL_SET_HINT_REQUEST* request);

/* ---- Server family ---- */
KEYLEDGER_API KL_RESULT IsIDVaild_S(const char* id, int dvr);
KEYLEDGER_API KL_RESULT GetHint_S(KL_HINT_REQUEST* request, int dvr);
KEYLEDGER_API KL_RESULT GetPrivilegeEX_S_64(int layout, KL_PRIVILEGE_EX_RECORD* record, int dvr);
KEYLEDGER_API KL_RESULT GetPrivilegeEX_S(KL_PRIVILEGE_EX_RECORD* record, int dvr);
KEYLEDGER_API KL_RESULT GetPrivilegeEX_64(int layout, KL_PRIVILEGE_EX_RECORD* record);
KEYLEDGER_API KL_RESULT GetPrivilegeEX(KL_PRIVILEGE_EX_RECORD* record);
KEYLEDGER_API KL_RESULT ChangePassWD_S(int reserved, KL_CHANGE_PASSWORD_REQUEST request, int dvr);
KEYLEDGER_API int32_t GetDVRID_S(const char* name, int mode);
KEYLEDGER_API int32_t GetDVRClientNum(void);
KEYLEDGER_API KL_RESULT PassSendHostsInfo_S(int reserved, const void* data, int length, int dvr, int kind);
KEYLEDGER_API KL_RESULT PassGetHostsInfo_S(int reserved, KL_HOST_REQUEST* request, uint8_t* digest);
/* The package stays owned by the library, valid until the next call or unload. */
KEYLEDGER_API KL_RESULT PassUncoverAVIPassword_S(const void** package, int* length, uint32_t time1,
                                                 uint32_t time2, uint32_t time3, uint32_t time4,
                                                 int dvr, int full_bitmaps);
KEYLEDGER_API int PassGetVSPrivilege_S(void);
KEYLEDGER_API KL_RESULT DVRClientFt(KL_DVR_COMMAND* command);
KEYLEDGER_API KL_RESULT GetCamCombination_64(int page, int layout, void* masks, int* count);
KEYLEDGER_API KL_RESULT GetCamCombination(int page, void* masks, int* count);

/* ---- Backups and safe-mode tokens (small result numbers, see the docs) ---- */
KEYLEDGER_API int PassBackupExport(const char* folder);
KEYLEDGER_API int PassBackupImport(const char* folder);
KEYLEDGER_API KL_RESULT ExportSaveModeTokenDlg(void);
KEYLEDGER_API KL_RESULT VerifySaveModeTokenDlg(KL_WINDOW parent);

/* ---- Option confirmation ---- */
KEYLEDGER_API KL_RESULT CheckOptionDlgEx_64(int app, int caller_kind, uint32_t option_bits,
                                            const char* text, int layout, void* record, int reserved1,
                                            int retries, KL_WINDOW parent, int option_a, int option_b,
                                            int reserved2);
KEYLEDGER_API KL_RESULT CheckOptionDlg_64(int app, int caller_kind, uint32_t option_bits, int layout,
                                          void* record, int reserved1, int retries, KL_WINDOW parent,
                                          int option_a, int option_b, int reserved2);
KEYLEDGER_API KL_RESULT CheckOptionDlgEx(int app, int caller_kind, uint32_t option_bits, const char* text,
                                         void* record, int reserved1, int retries, KL_WINDOW parent,
                                         int option_a, int option_b, int reserved2);
KEYLEDGER_API KL_RESULT CheckOptionDlg(int app, int caller_kind, uint32_t option_bits, void* record,
                                       int reserved1, int retries, KL_WINDOW parent, int option_a,
                                       int option_b, int reserved2);

#ifdef __cplusplus
}
#endif

#endif /* KEYLEDGER_KEYLEDGER_H_ */
