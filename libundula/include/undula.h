/* libundula: geoid model files (".geoid") and bilinear interpolation of the geoid height N.
 *
 * A model is a small integer handle from geoid_init (0 when none could be made) that belongs to
 * the caller until geoid_free. A model whose geoid_open failed may only be freed.
 * Latitudes and longitudes are decimal degrees; heights are metres. */
#ifndef UNDULA_H
#define UNDULA_H

/* The library is built with hidden symbols; only these entry points are exported. */
#if defined(__GNUC__)
#define UNDULA_API __attribute__((visibility("default")))
#else
#define UNDULA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int geoid_model;

enum {
    GEOID_OK = 0,
    GEOID_BAD_HEADER = 1,   /* header unreadable or inconsistent */
    GEOID_BAD_RECORDS = 2,  /* rows missing or unreadable */
    GEOID_OUTSIDE = 3,      /* position outside the grid or on a no-data cell: N (and H) = no-data value */
    GEOID_OPEN_FAILED = 4,  /* the file could not be opened */
    GEOID_BAD_ARGUMENT = 5  /* unknown model, a model without a usable grid, or a NULL pointer */
};

/* 1 */
UNDULA_API int geoid_version(void);
/* A new empty model, or 0 when out of memory. */
UNDULA_API geoid_model geoid_init(void);
/* Reads the file at path into the model (replacing what it held). */
UNDULA_API int geoid_open(geoid_model model, const char* path);
/* N at (latitude, longitude); H = h - N when H is not NULL. */
UNDULA_API int geoid_height(geoid_model model, float latitude, float longitude, float h, float* N, float* H);
/* Frees the model and whatever was read into it; 0 or an unknown model is ignored. */
UNDULA_API void geoid_free(geoid_model model);

#ifdef __cplusplus
}
#endif

#endif
