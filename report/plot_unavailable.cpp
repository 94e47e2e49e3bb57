/*
 * Reports plots as unavailable and makes RenderPlot throw for any input.
 */
#include "report/plot.h"

namespace report {

bool PlotAvailable() {
    return false;
}

std::string RenderPlot(const PlotData &, PlotFormat) {
    throw std::runtime_error("plots are not available in this build");
}

} // namespace report
