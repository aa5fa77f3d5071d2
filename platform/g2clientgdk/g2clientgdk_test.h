/* What the SDK did, for tests: every family call in order, one line each,
   with its arguments (never a password), and how many instances exist. */
#ifndef G2CLIENTGDK_TEST_H
#define G2CLIENTGDK_TEST_H

#include "g2clientgdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies up to size-1 bytes of the log (lines ended by '\n') into out and
   terminates it; returns the log's whole length. */
G2_API int g2_test_call_log(char *out, int size);
G2_API void g2_test_call_log_clear(void);
G2_API int g2_test_instance_count(void);
/* Channels of the instance still in use; a channel is free only after its
   loss callback returned, so 0 means no callback of it is still to come. */
G2_API int g2_test_open_channels(G2_HANDLE h);
/* I/O threads running in all started instances. */
G2_API int g2_test_thread_count(void);

#ifdef __cplusplus
}
#endif

#endif
