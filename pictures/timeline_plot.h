#pragma once

#include "pictures/picture.h"
#include "pictures/plot.h"
#include "timeline/timeline.h"

#include <string>

// The picture of every call against time: per test a lane, each call a dot
// at its start since time 0 and its duration.
namespace pictures {

// The picture, under a title that counts the runs and the subtitle given.
Picture TimelinePictureOf(const timeline::TimelineRecorder &recorder, const std::string &subtitle);

// The picture as the bytes of an SVG or PNG file (a PNG needs the
// platform's painter, and throws std::runtime_error without it).
std::string RenderTimeline(const timeline::TimelineRecorder &recorder, const std::string &subtitle,
                           PlotFormat format);

} // namespace pictures
