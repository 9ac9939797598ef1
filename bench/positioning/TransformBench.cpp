// Positions per second through WGS84ToLocal for the main transformation modes, and PROJ 9 doing
// the same projection (proj_trans per position) as the yardstick. Each mode is loaded from a
// coordinate-system file as the program does; the positions walk over a small grid so that no
// result can be reused.
//
// Before those runs, the side-by-side comparisons of modes 6, 3 and 1 with their PROJ pipelines
// (interleaved repetitions over the same points, medians, and a check that both give the same
// coordinates), and of the RDNAPTRANS 2008 steps without the grid corrections with PROJ's
// pseudo-RD pipeline, forward and inverse; the full conversion with its grids is timed apart.
// PROJ is set up as its documentation recommends for speed: every transverse Mercator step with
// `+algo=auto` (the fast series where it is exact to well under a millimetre), and the RD
// pipeline lean, radians in and out, without axis swap or unit conversion steps. Both sides run
// on the same single processor.
#include "Compare.h"
#include "GPS.h"
#include "Orvanta.h"
#include "ReceiverInput.h"
#include "SettingsRecord.h"
#include "Transformation.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include "PseudoRdPipeline.h"
#include "Rdnap2008.h"
#include "korvo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Centre of a test region, in degrees.
struct Area {
    double lat, lon;
};

// One folder of coordinate-system files for the run, removed at exit.
struct BenchFolder {
    // The folder name includes the process id, so runs at the same time each get their own folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tervio-bench-" + std::to_string(::getpid()));
    BenchFolder() { std::filesystem::create_directories(dir); }
    // The error_code overload keeps removal failures from throwing out of a destructor at exit.
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Each call overwrites the same bench.prm, so a path is valid only until the next call. Every
// caller loads its file before writing another. The static folder is created on the first call.
std::string writePrm(const std::string& text) {
    static BenchFolder folder;
    const auto& dir = folder.dir;
    const auto path = dir / "bench.prm";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Fits a small site for mode 12 and stores it.
std::string mode12File() {
    // The order matters: size the fit for six points, add six WGS84/local pairs indexed 1..6,
    // compute the parameters, then store them. The pairs lie within about 0.004° latitude and
    // 0.008° longitude of 60.2, 24.9, matched to local coordinates within 450 m of 6676000,
    // 25496000.
    orvanta::SetMatrixesForNewCalculation(6);
    for (int k = 1; k <= 6; ++k) {
        orvanta::AddNewConversionValueWGS84_3d(60.2 + 0.004 * std::sin(k), 24.9 + 0.008 * std::cos(1.3 * k), 30, k);
        orvanta::AddNewConversionValueLocalXYZ_3d(6676000 + 450 * std::sin(k), 25496000 + 450 * std::cos(1.3 * k), 12, k);
    }
    orvanta::CalculateCRSParameters(0);
    // Writing an empty text first creates the file and its folder at the path that StoreParams
    // then fills.
    const std::string path = writePrm("");
    orvanta::StoreParams(path.c_str());
    return path;
}

void runMode(benchmark::State& state, const std::string& path, Area centre) {
    // The start-file path is set to the file's folder, with a trailing slash, before the
    // transformation is loaded. compareMode and runParseAndTransform do the same.
    MainSettings().StartFilePath = std::filesystem::path(path).parent_path().string() + "/";
    if (!LoadTransformation(path, false).Usable) {
        // The skip reason is the load problem the transformation itself reports.
        state.SkipWithError(Transformation().LoadProblem.c_str());
        return;
    }
    double x = 0, y = 0, z = 0, i = 0;
    for (auto _ : state) {
        // i runs 1, 2, …, 1000, then 0 and up again, giving 1001 positions up to 0.01° north and
        // 0.02° east of the centre.
        i = i < 1000 ? i + 1 : 0;
        // Arguments after the outputs are latitude, longitude, height 40 and separation 18 (see
        // the hook in runParseAndTransform).
        const bool ok = WGS84ToLocal(x, y, z, centre.lat + i * 1e-5, centre.lon + i * 2e-5, 40.0, 18.0);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}

void runProj(benchmark::State& state, const char* definition, Area centre) {
    PJ_CONTEXT* ctx = proj_context_create();
    // With network access off, PROJ cannot fetch grids while being timed.
    proj_context_set_enable_network(ctx, 0);
    PJ* op = proj_create(ctx, definition);
    if (!op) {
        state.SkipWithError("PROJ rejected the definition");
        proj_context_destroy(ctx);
        return;
    }
    double i = 0;
    for (auto _ : state) {
        i = i < 1000 ? i + 1 : 0;
        // PROJ gets the same walk as runMode, in radians and longitude first.
        const PJ_COORD r = proj_trans(
            op, PJ_FWD, proj_coord(proj_torad(centre.lon + i * 2e-5), proj_torad(centre.lat + i * 1e-5), 0, 0));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    proj_destroy(op);
    proj_context_destroy(ctx);
}

// A receiver's GGA sentences through the generic reader and the transformation, as the serial
// port delivers them: parse, checksum, quality mapping and projection per position.
void runParseAndTransform(benchmark::State& state, const std::string& path) {
    MainSettings().StartFilePath = std::filesystem::path(path).parent_path().string() + "/";
    if (!LoadTransformation(path, false).Usable) {
        state.SkipWithError(Transformation().LoadProblem.c_str());
        return;
    }
    TReceiverHooks hooks;
    // Adapts WGS84ToLocal's bool to the reader's TransformResult: true gives Done, false gives
    // Invalid.
    hooks.WGS84ToLocal = [](double lat, double lon, double h, double sep, TLocalXYZ& out) {
        return WGS84ToLocal(out.X, out.Y, out.Z, lat, lon, h, sep) ? TransformResult::Done : TransformResult::Invalid;
    };
    TReceiverInputState inputState;
    TReceiverContext ctx{TReceiverSettings{}, inputState, hooks, platform::steadyClock(), GpsData[kDirectionRecord]};
    ctx.settings.GpsType = 1;
    ctx.settings.GpsJavadStyle = 1;
    // 1000 different positions, each a complete sentence with its checksum.
    std::vector<std::string> sentences;
    for (int i = 0; i < 1000; ++i) {
        char body[128];
        // Minute fields of five digits walk with i. For example, i = 1 gives 6100.00007 N and
        // 02500.00011 E, and i = 999 gives 6100.06993 and 02500.10989.
        std::snprintf(body, sizeof body, "GPGGA,123519.00,6100.%05d,N,02500.%05d,E,4,12,0.8,41.250,M,18.100,M,1.0,0001",
                      i * 7, i * 11);
        // The NMEA checksum is the XOR of every character between '$' and '*', printed below as
        // two hex digits.
        unsigned char sum = 0;
        for (const char* c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
        char line[160];
        std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
        sentences.emplace_back(line);
    }
    size_t i = 0;
    for (auto _ : state) {
        // Each iteration reads a fresh port holding one sentence, and the index wraps after 1000.
        TBytePort port(sentences[i]);
        i = (i + 1) % sentences.size();
        // The reader is asked for as many bytes as the port holds, so one call handles the whole
        // sentence.
        ReadReceiverPort(ctx, port.InCount(), port, GpsData[kPositionRecord]);
        benchmark::DoNotOptimize(GpsData[kPositionRecord].X);
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr Area kSweden{59.3, 18.1}, kFinland{61.0, 25.0}, kNetherlands{52.1, 5.4};

void Mode1_SevenParamGaussKruger(benchmark::State& s) {
    // The values use decimal commas, as in the coordinate-system file. ds=0,0000001 is 1e-7, which
    // equals the 0.1 ppm given as +s in the PROJ pipeline. The ellipsoid is Bessel's (a =
    // 6377397.155, 1/f = 299.1528128), matching +ellps=bessel there.
    runMode(s,
            writePrm("[TranslationMode]\ntm=1\n[7Param]\ndx=414,1\ndy=41,3\ndz=603,1\nwx=-0,855\nwy=2,141\nwz=-7,023\n"
                     "ds=0,0000001\n[Helmert]\na=1\n[Ellips]\nFlat=299,1528128\nradie=6377397,155\n"),
            kSweden);
}
void Proj_SevenParamGaussKruger(benchmark::State& s) {
    // The same transformation in PROJ: to geocentric, apply Helmert, back to geographic on Bessel,
    // then transverse Mercator.
    runProj(s,
            "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 +step +proj=helmert +x=414.1 +y=41.3 "
            "+z=603.1 +rx=-0.855 +ry=2.141 +rz=-7.023 +s=0.1 +exact +convention=coordinate_frame +step +inv "
            "+proj=cart +ellps=bessel +step +proj=tmerc +algo=auto +lon_0=15.808277777777778 +k=1 +x_0=1500000 +ellps=bessel",
            kSweden);
}
void Mode2_ZoneProjection(benchmark::State& s) { runMode(s, writePrm("[TranslationMode]\ntm=2\n"), kFinland); }
// Mode 2 and mode 11 are also timed through the GGA reader, to show parsing cost on top of
// projection.
void ParseGga_Mode2(benchmark::State& s) { runParseAndTransform(s, writePrm("[TranslationMode]\ntm=2\n")); }
void ParseGga_Mode11(benchmark::State& s) {
    runParseAndTransform(s, writePrm("[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=utm +zone=35 +ellps=GRS80\n"));
}
void Proj_ZoneProjection(benchmark::State& s) {
    runProj(s,
            "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 +step +proj=helmert +x=86.202 "
            "+y=113.394 +z=104.238 +rx=4.021 +ry=0.410 +rz=-0.409 +s=0.804 +convention=coordinate_frame +step "
            "+inv +proj=cart +ellps=intl +step +proj=tmerc +lon_0=24 +k=1 +x_0=2500000 +ellps=intl",
            kFinland);
}
void Mode6_Meridian(benchmark::State& s) {
    // strip=27 matches lon_0=27 in Proj_Meridian.
    runMode(s, writePrm("[TranslationMode]\ntm=6\n[strip]\nstrip=27\n"), kFinland);
}
void Proj_Meridian(benchmark::State& s) {
    runProj(s, "+proj=tmerc +algo=auto +lon_0=27 +k=1 +x_0=500000 +ellps=GRS80", kFinland);
}
void Mode3_ApproximateRd(benchmark::State& s) { runMode(s, writePrm("[TranslationMode]\ntm=3\n"), kNetherlands); }
void Proj_RdNew(benchmark::State& s) {
    runProj(s,
            "+proj=pipeline +step +proj=cart +ellps=GRS80 +step +inv +proj=helmert +x=565.7381 +y=50.4018 "
            "+z=465.2904 +rx=0.395025981036064 +ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 "
            "+convention=coordinate_frame +step +inv +proj=cart +ellps=bessel +step +proj=sterea "
            "+lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel",
            kNetherlands);
}
void Mode11_ProjUtm(benchmark::State& s) {
    // The same +proj string as Proj_Utm, so mode 11 and PROJ run identical definitions.
    runMode(s, writePrm("[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=utm +zone=35 +ellps=GRS80\n"), kFinland);
}
void Proj_Utm(benchmark::State& s) { runProj(s, "+proj=utm +zone=35 +ellps=GRS80", kFinland); }
// Centred on the six fit points of mode12File.
void Mode12_FittedSite(benchmark::State& s) { runMode(s, mode12File(), {60.2, 24.9}); }
void Mode13_Rdnaptrans(benchmark::State& s) {
    // Mode 13 passes its Param to korvo, the full conversion with grids.
    runMode(s, writePrm("[TranslationMode]\ntm=13\n[Proj]\nParam=+korvo=rdnap2008\n"), kNetherlands);
}

// The main modes beside PROJ, each on 1000 points of its area.
struct ModeCase {
    const char* kernel;
    std::string prm;
    const char* proj;
    Area centre;
    // Largest coordinate difference to PROJ, in metres, still counted as agreement.
    double toleranceM;   // 1 mm, or the mode's documented approximation
    // When false, the mode's X is the northing, so x is compared with PROJ's n.
    bool projEastIsX;    // the mode's X is the projection's easting (RD)
    // Target ratio handed to bench::Report.
    double goal;
};

void compareMode(const ModeCase& c) {
    const std::string path = writePrm(c.prm);
    MainSettings().StartFilePath = std::filesystem::path(path).parent_path().string() + "/";
    if (!LoadTransformation(path, false).Usable) {
        std::printf("%s: not loaded: %s\n", c.kernel, Transformation().LoadProblem.c_str());
        return;
    }
    PJ_CONTEXT* ctx = proj_context_create();
    proj_context_set_enable_network(ctx, 0);
    PJ* op = proj_create(ctx, c.proj);
    if (!op) {
        std::printf("%s: PROJ rejected the pipeline\n", c.kernel);
        proj_context_destroy(ctx);
        return;
    }
    constexpr int kPoints = 1000;
    std::vector<PJ_COORD> in(kPoints), out(kPoints);
    std::vector<double> lat(kPoints), lon(kPoints);
    // Points swing ±0.3° in latitude and ±0.5° in longitude around the centre, deterministic from
    // i. Both sides get the same degrees, and PROJ gets them in radians, longitude first.
    for (int i = 0; i < kPoints; ++i) {
        lat[i] = c.centre.lat + 0.3 * std::sin(i * 0.7);
        lon[i] = c.centre.lon + 0.5 * std::cos(i * 1.3);
        in[i] = proj_coord(proj_torad(lon[i]), proj_torad(lat[i]), 40.0, 0);
    }
    double worst = 0;
    bool agree = true;
    for (int i = 0; i < kPoints; ++i) {
        double x = 0, y = 0, z = 0;
        // Separation 0 here; only the horizontal result is checked.
        const bool ok = WGS84ToLocal(x, y, z, lat[i], lon[i], 40.0, 0.0);
        const PJ_COORD r = proj_trans(op, PJ_FWD, in[i]);
        const double e = c.projEastIsX ? x : y, n = c.projEastIsX ? y : x;
        agree = agree && ok;
        // worst is the largest absolute difference in either axis over all 1000 points. Z is not
        // compared.
        worst = std::max({worst, std::fabs(e - r.enu.e), std::fabs(n - r.enu.n)});
    }
    // Agreement needs every conversion to succeed and worst within tolerance. For example, mode 3
    // allows 0.02 m and the others 0.001 m.
    agree = agree && worst <= c.toleranceM;
    double sink = 0;
    // 21 interleaved repetitions of 1000 points each. The first lambda is this program's side
    // (m.tervio), the second is PROJ (m.peer).
    const bench::Medians m = bench::Interleaved(
        21,
        [&] {
            for (int i = 0; i < kPoints; ++i) {
                double x = 0, y = 0, z = 0;
                // Failed conversions add nothing. The sum keeps the results live.
                if (WGS84ToLocal(x, y, z, lat[i], lon[i], 40.0, 0.0)) sink += x + y;
            }
        },
        [&] {
            for (int i = 0; i < kPoints; ++i) {
                const PJ_COORD r = proj_trans(op, PJ_FWD, in[i]);
                sink += r.enu.e + r.enu.n;
            }
        });
    benchmark::DoNotOptimize(sink);
    std::printf("%s: largest difference to PROJ %.3f mm (allowed %.1f mm)\n", c.kernel, worst * 1e3, c.toleranceM * 1e3);
    // Per-point times are medians divided by 1000. The PROJ label says +algo=auto only when the
    // pipeline has a tmerc step, so mode 3's sterea pipeline is labelled plain "PROJ".
    bench::Report(c.kernel, bench::Time(m.tervio / kPoints), std::string(std::strstr(c.proj, "tmerc") ? "PROJ +algo=auto " : "PROJ ") + bench::Time(m.peer / kPoints),
                  m.Ratio(), c.goal,
                  agree);
    proj_destroy(op);
    proj_context_destroy(ctx);
}

// The RD steps before the grid corrections, both sides doing the same work; then the full
// conversion with its three grids, timed alone.
// The pseudo-RD pipeline of the cross-check without its first two steps (axis swap, degrees to
// radians): what a program calling PROJ for speed would set up, feeding radians.
std::string LeanPseudoRdPipeline() {
    // Keeps everything from the first cart step and prefixes "+proj=pipeline ". If that step is
    // missing, the full pipeline is returned unchanged.
    const std::string full = korvo_test::kPseudoRdPipeline;
    const size_t cart = full.find("+step +proj=cart ");
    return cart == std::string::npos ? full : "+proj=pipeline " + full.substr(cart);
}

void compareRdnaptrans() {
    PJ_CONTEXT* ctx = proj_context_create();
    proj_context_set_enable_network(ctx, 0);
    PJ* op = proj_create(ctx, LeanPseudoRdPipeline().c_str());
    if (!op) {
        std::printf("RDNAPTRANS: PROJ rejected the pseudo-RD pipeline\n");
        proj_context_destroy(ctx);
        return;
    }
    constexpr int kPoints = 1000;
    struct P {
        double lat, lon, h;
    };
    // rd reuses P: lon holds korvo's x, lat its y, h its height.
    std::vector<P> geo(kPoints), rd(kPoints);
    std::vector<PJ_COORD> projGeo(kPoints), projRd(kPoints);
    double worstFwd = 0, worstInv = 0;
    for (int i = 0; i < kPoints; ++i) {
        // Points lie ±1.2° in latitude and ±1.5° in longitude around 52.1 N, 5.4 E, with heights
        // 40 to 89.
        geo[i] = {52.1 + 1.2 * std::sin(i * 0.7), 5.4 + 1.5 * std::cos(i * 1.3), 40.0 + i % 50};
        projGeo[i] = proj_coord(proj_torad(geo[i].lon), proj_torad(geo[i].lat), geo[i].h, 0);
        korvo::etrs89ToPseudoRd(geo[i].lon, geo[i].lat, geo[i].h, rd[i].lon, rd[i].lat, rd[i].h);
        projRd[i] = proj_trans(op, PJ_FWD, projGeo[i]);
        // Forward results are in metres on both sides, so they are compared directly.
        worstFwd = std::max({worstFwd, std::fabs(rd[i].lon - projRd[i].xyz.x), std::fabs(rd[i].lat - projRd[i].xyz.y)});
        double lon = 0, lat = 0, h = 0;
        // Each side inverts its own forward result; korvo returns degrees and PROJ returns
        // radians.
        korvo::pseudoRdToEtrs89(rd[i].lon, rd[i].lat, rd[i].h, lon, lat, h);
        const PJ_COORD back = proj_trans(op, PJ_INV, projRd[i]);
        // radians to metres on the ground, roughly
        worstInv = std::max({worstInv, std::fabs(proj_torad(lat) - back.lpz.phi) * 6.37e6,
                             std::fabs(proj_torad(lon) - back.lpz.lam) * 6.37e6 * std::cos(back.lpz.phi)});
    }
    std::printf("RDNAPTRANS steps: largest difference to PROJ forward %.3f mm, inverse %.3f mm\n", worstFwd * 1e3,
                worstInv * 1e3);
    double sink = 0;
    const bench::Medians fwd = bench::Interleaved(
        21,
        [&] {
            for (const P& p : geo) {
                double x = 0, y = 0, h = 0;
                korvo::etrs89ToPseudoRd(p.lon, p.lat, p.h, x, y, h);
                sink += x + y + h;
            }
        },
        [&] {
            for (const PJ_COORD& c : projGeo) {
                const PJ_COORD r = proj_trans(op, PJ_FWD, c);
                sink += r.xyz.x + r.xyz.y + r.xyz.z;
            }
        });
    const bench::Medians inv = bench::Interleaved(
        21,
        [&] {
            for (const P& p : rd) {
                double lon = 0, lat = 0, h = 0;
                korvo::pseudoRdToEtrs89(p.lon, p.lat, p.h, lon, lat, h);
                sink += lon + lat + h;
            }
        },
        [&] {
            for (const PJ_COORD& c : projRd) {
                const PJ_COORD r = proj_trans(op, PJ_INV, c);
                sink += r.xyz.x + r.xyz.y + r.xyz.z;
            }
        });
    // Goal 4. Agreement means a largest difference within 1 mm, forward and inverse measured
    // separately.
    bench::Report("RDNAPTRANS 2008 steps without grids, forward", bench::Time(fwd.tervio / kPoints),
                  "PROJ lean pseudo-RD " + bench::Time(fwd.peer / kPoints), fwd.Ratio(), 4, worstFwd <= 1e-3);
    bench::Report("RDNAPTRANS 2008 steps without grids, inverse", bench::Time(inv.tervio / kPoints),
                  "PROJ lean pseudo-RD " + bench::Time(inv.peer / kPoints), inv.Ratio(), 4, worstInv <= 1e-3);
    // A null handle means libkorvo has no grids; only the gridless steps above are compared.
    if (const korvo_handle h = korvo_init("+korvo=rdnap2008")) {
        std::vector<double> times;
        // 21 timed passes over the same 1000 points, reported as a median per point, with no PROJ
        // counterpart.
        for (int r = 0; r < 21; ++r)
            times.push_back(bench::Seconds([&] {
                for (const P& p : geo) {
                    double a = p.lon * kDegToRad, b = p.lat * kDegToRad, c = p.h;
                    korvo_from_wgs84(h, &a, &b, &c);
                    sink += a + b + c;
                }
            }));
        std::printf("RDNAPTRANS 2008 full conversion with its three grids, forward: %s a point\n",
                    bench::Time(bench::Median(times) / kPoints).c_str());
        korvo_free(h);
    } else {
        std::printf("libkorvo built without its grids: no full conversion timed\n");
    }
    benchmark::DoNotOptimize(sink);
    proj_destroy(op);
    proj_context_destroy(ctx);
}

void compareWithProj() {
    // Goals are 1.3 for mode 6, 5 for mode 3 and 2 for mode 1. The pipeline strings match
    // Proj_Meridian, Proj_RdNew and Proj_SevenParamGaussKruger.
    const ModeCase cases[] = {
        {"transformation mode 6 (meridian strip TM)", "[TranslationMode]\ntm=6\n[strip]\nstrip=27\n",
         "+proj=tmerc +algo=auto +lon_0=27 +k=1 +x_0=500000 +ellps=GRS80", kFinland, 1e-3, false, 1.3},
        {"transformation mode 3 (approximate RD)", "[TranslationMode]\ntm=3\n",
         "+proj=pipeline +step +proj=cart +ellps=GRS80 +step +inv +proj=helmert +x=565.7381 +y=50.4018 "
         "+z=465.2904 +rx=0.395025981036064 +ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 "
         "+convention=coordinate_frame +step +inv +proj=cart +ellps=bessel +step +proj=sterea "
         "+lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel",
         kNetherlands, 0.02, true, 5},
        {"transformation mode 1 (7 parameters + Gauss-Krueger)",
         "[TranslationMode]\ntm=1\n[7Param]\ndx=414,1\ndy=41,3\ndz=603,1\nwx=-0,855\nwy=2,141\nwz=-7,023\n"
         "ds=0,0000001\n[Helmert]\na=1\n[Ellips]\nFlat=299,1528128\nradie=6377397,155\n",
         "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 +step +proj=helmert +x=414.1 +y=41.3 "
         "+z=603.1 +rx=-0.855 +ry=2.141 +rz=-7.023 +s=0.1 +exact +convention=coordinate_frame +step +inv "
         "+proj=cart +ellps=bessel +step +proj=tmerc +algo=auto +lon_0=15.808277777777778 +k=1 +x_0=1500000 "
         "+ellps=bessel",
         kSweden, 1e-3, false, 2},
    };
    for (const ModeCase& c : cases) compareMode(c);
    // The RD comparison runs after the three mode comparisons, with the same pinning.
    compareRdnaptrans();
}

// The registered benchmarks run only after every comparison in main.
BENCHMARK(Mode1_SevenParamGaussKruger);
BENCHMARK(Proj_SevenParamGaussKruger);
BENCHMARK(Mode2_ZoneProjection);
BENCHMARK(ParseGga_Mode2);
BENCHMARK(ParseGga_Mode11);
BENCHMARK(Proj_ZoneProjection);
BENCHMARK(Mode6_Meridian);
BENCHMARK(Proj_Meridian);
BENCHMARK(Mode3_ApproximateRd);
BENCHMARK(Proj_RdNew);
BENCHMARK(Mode11_ProjUtm);
BENCHMARK(Proj_Utm);
BENCHMARK(Mode12_FittedSite);
BENCHMARK(Mode13_Rdnaptrans);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with status 1 before any comparison work starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        // The pinning guard's scope covers only the comparisons and ends before the registered
        // benchmarks run.
        const bench::OneProcessor pinned;
        compareWithProj();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
