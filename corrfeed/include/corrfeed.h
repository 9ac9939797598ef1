/* corrfeed: NTRIP 1.0 client for RTK correction data. One caster connection per process; the
 * calls are synchronous and made from one thread at a time (NtripGetConnectionCount may be read
 * from any thread). Text outputs copy at most size - 1 characters and a NUL and return the
 * number of characters copied. */
#ifndef CORRFEED_H
#define CORRFEED_H

#if defined(__GNUC__)
#define CORRFEED_API __attribute__((visibility("default")))
#else
#define CORRFEED_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of NtripGetCorrectionData: a positive value is the number of bytes written to the
 * caller's buffer; 0 and below mean no data. */
typedef enum NtripDataResult {
    NtripNoData = 0,             /* the read failed or the caster closed; connection closed */
    NtripUninitialized = -1,     /* no successful NtripInitialize yet */
    NtripReconnectWait = -2,     /* not connected, and the last attempt was 3000 ms ago or less */
    NtripRequestFailed = -3,     /* sending the mountpoint request failed */
    NtripInvalidMountpoint = -4, /* the caster answered with its sourcetable; connection closed */
    NtripServerError = -5,       /* the caster answered with another status; connection closed */
    NtripNoReply = -6            /* no reply to the mountpoint request; connection closed */
} NtripDataResult;

/* Reads the caster's sourcetable and prepares the request for mountpoint. user NULL: no
 * authentication (the Authorization header is sent only when the stream record asks for Basic
 * authentication). gga NULL: no position goes upstream until NtripGetCorrectionData is given one.
 * 1 ready, 0 failed (the reason from NtripGetLastError). */
CORRFEED_API int NtripInitialize(const char* host, const char* port, const char* mountpoint,
                                 const char* user, const char* password, const char* gga);

/* Field n (1-based, field 1 is "STR") of the chosen sourcetable record; the length copied. */
CORRFEED_API int GetNtripServerDetail(char* buf, int size, int n);

/* Correction bytes (a count > 0) or an NtripDataResult. Connects again when needed, at most once
 * every 3000 ms. Bytes beyond size are kept for the next call. gga: the rover's NMEA GGA sentence
 * without line end, sent upstream when the stream wants it; NULL keeps the last one. */
CORRFEED_API int NtripGetCorrectionData(void* buf, int size, const char* gga);

/* The last status or error text; the length copied. */
CORRFEED_API int NtripGetLastError(char* buf, int size);

/* Connection attempts since the library was loaded. */
CORRFEED_API int NtripGetConnectionCount(void);

/* Closes the caster connection; the next NtripGetCorrectionData connects again. The close
 * result, -1 when there was no connection. */
CORRFEED_API int NtripShutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* CORRFEED_H */
