// Writes the picture of a fixed, made-up run as FOLDER/fixture.svg and
// FOLDER/fixture.png, drawn by this platform's painter, so that the
// pictures of both platforms can be compared with the committed ones
// (pictures/tests/data/plot-fixture.svg, plot-fixture-linux.png; regenerated
// by scripts/plot-fixture).
//   report_plot_fixture FOLDER [--move-row NAME UNITS]
// --move-row moves the shapes of the row of that test down by UNITS: a
// layout fault that the comparison must see.
#include "pictures/plot.h"

#ifndef _WIN32
#include "pictures/png_module.h"
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// Times spread as a device's calls are: most near `typicalMs`, a tail of
// slower ones; the same on every platform (no random numbers, no clock).
speedtest::PassTimes MadeUpTimes(double typicalMs, std::size_t count, double tail) {
    std::vector<double> times;
    for (std::size_t i = 0; i < count; ++i) {
        const double spread = static_cast<double>((i * 7919) % 1000) / 1000.0; // 0 to 1
        const double slow = (i % 53 == 0) ? tail * static_cast<double>(i % 5 + 1) : 0;
        times.push_back(typicalMs * (0.9 + 0.25 * spread * spread) + slow);
    }
    speedtest::PassTimes passTimes;
    passTimes.Add(times);
    return passTimes;
}

pictures::PlotData Fixture() {
    pictures::PlotData data;
    data.title = "Time per call (2 runs)";
    data.subtitle = "1000 loops, korvan.dll (simulator, KORVAN_SIM_LATENCY=usb-full-speed), "
                    "lab-7, 2026-12-15T10:04:05+01:00, \xC2\xB5s \xE2\x80\x94 fixture";
    data.valueLabel = "one call";
    data.rows.push_back(pictures::PlotRowOf("cbDACDirect1", MadeUpTimes(1.0, 2000, 0.8)));
    data.rows.push_back(pictures::PlotRowOf("cbC3Scan", MadeUpTimes(2.0, 2000, 1.5)));
    data.rows.push_back(pictures::PlotRowOf("cbGetScanV", MadeUpTimes(0.4, 40, 0.2)));
    data.rows.push_back(
        pictures::PlotRowOf("cbAInScanWithAVeryLongNameThatIsShortened", MadeUpTimes(4.0, 30, 4)));
    return data;
}

void Move(pictures::Point &point, double units) {
    point.y += units;
}

// Rows are 40 units high; a row's name sits 4.55 units under its middle.
void MoveRow(pictures::Picture &picture, const std::string &name, double units) {
    double middle = -1;
    for (const pictures::Shape &shape : picture.shapes) {
        if (const auto *text = std::get_if<pictures::Text>(&shape); text && text->text == name) {
            middle = text->at.y - 0.35 * text->size;
        }
    }
    if (middle < 0) {
        throw std::runtime_error("no row named " + name);
    }
    const auto inRow = [&](const pictures::Point &point) {
        return std::abs(point.y - middle) < 20;
    };
    for (pictures::Shape &shape : picture.shapes) {
        std::visit(
            [&](auto &drawn) {
                using Kind = std::decay_t<decltype(drawn)>;
                if constexpr (std::is_same_v<Kind, pictures::Line>) {
                    if (inRow(drawn.from) && inRow(drawn.to)) {
                        Move(drawn.from, units);
                        Move(drawn.to, units);
                    }
                } else if constexpr (std::is_same_v<Kind, pictures::Box>) {
                    if (inRow(drawn.topLeft) && inRow(drawn.bottomRight)) {
                        Move(drawn.topLeft, units);
                        Move(drawn.bottomRight, units);
                    }
                } else if constexpr (std::is_same_v<Kind, pictures::Dot>) {
                    if (inRow(drawn.centre)) {
                        Move(drawn.centre, units);
                    }
                } else if (inRow(drawn.at)) {
                    Move(drawn.at, units);
                }
            },
            shape);
    }
}

void Write(const std::string &path, const std::string &bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && !(argc == 5 && std::string(argv[2]) == "--move-row")) {
        std::fprintf(stderr, "usage: report_plot_fixture FOLDER [--move-row NAME UNITS]\n");
        return 2;
    }
    try {
        pictures::Picture picture = pictures::PlotPictureOf(Fixture());
        if (argc == 5) {
            MoveRow(picture, argv[3], std::strtod(argv[4], nullptr));
        }
        const std::string folder = argv[1];
        Write(folder + "/fixture.svg", pictures::SvgOf(picture));
#ifdef _WIN32
        Write(folder + "/fixture.png", pictures::PngOf(picture));
#else
        Write(folder + "/fixture.png", pictures::QtPngOf(picture));
#endif
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "report_plot_fixture: %s\n", failure.what());
        return 1;
    }
    return 0;
}
