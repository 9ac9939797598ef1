/* libkorvo: ETRS89 <-> RD/NAP by the RDNAPTRANS 2008 procedure, with its correction grids built in.
 *
 * korvo_init takes a PROJ-style definition ("+korvo=rdnap2008") and gives a small integer handle,
 * or 0 when the definition names no known transformation (or the library was built without the
 * grids). The handle belongs to the caller until korvo_free.
 *
 * Both conversions work in place on three values:
 *   korvo_from_wgs84: in  a = ETRS89 longitude (rad), b = latitude (rad), c = ellipsoidal height (m)
 *                     out a = RD x (m), b = RD y (m), c = NAP height (m)
 *   korvo_to_wgs84:   the reverse.
 * Outside the quasi-geoid model area all three values become +infinity and the result is
 * KORVO_OUTSIDE. Outside the RD correction grids the conversion is made without the RD corrections
 * and still succeeds. */
#ifndef KORVO_H
#define KORVO_H

/* The library is built with hidden symbols; only these entry points are exported. */
#if defined(__GNUC__)
#define KORVO_API __attribute__((visibility("default")))
#else
#define KORVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int korvo_handle;

enum {
    KORVO_OK = 0,
    KORVO_NO_OPERATION = 1,    /* the transformation has no such direction */
    KORVO_OUTSIDE = -1,        /* outside the quasi-geoid grid: the three values are +infinity */
    KORVO_BAD_ARGUMENT = -2,   /* unknown handle or a NULL value pointer; nothing changed */
    KORVO_INTERNAL_ERROR = -3  /* unexpected failure, logged; nothing changed */
};

/* 0x10000 */
KORVO_API int korvo_version(void);
KORVO_API korvo_handle korvo_init(const char* definition);
/* 0 or an unknown handle is ignored. */
KORVO_API void korvo_free(korvo_handle handle);
KORVO_API int korvo_from_wgs84(korvo_handle handle, double* a, double* b, double* c);
KORVO_API int korvo_to_wgs84(korvo_handle handle, double* a, double* b, double* c);

#ifdef __cplusplus
}
#endif

#endif
