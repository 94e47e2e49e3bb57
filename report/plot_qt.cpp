#include "report/plot.h"

#include "platform/terminal.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <optional>

namespace report {

namespace {

constexpr double kWidth = 1000;
constexpr double kTop = 84;
constexpr double kRowHeight = 40;
constexpr double kBottom = 84;
constexpr double kLeft = 150;
constexpr double kRight = 40;

const QColor kBoxFill(198, 219, 239);
const QColor kInk(8, 48, 107);
const QColor kDot(33, 113, 181, 70);
const QColor kGrid(217, 217, 217);

// The shared time axis: linear, or logarithmic when the values span more
// than a factor of 20, so that the bulk and the rare slow calls both show.
class TimeAxis {
public:
    TimeAxis(double low, double high, double left, double right)
        : logarithmic_(low > 0 && high / low > 20), left_(left), right_(right) {
        if (logarithmic_) {
            low_ = std::log10(low) - 0.05;
            high_ = std::log10(high) + 0.05;
        } else {
            const double margin = high > low ? (high - low) * 0.05 : std::max(high * 0.05, 1e-6);
            low_ = std::max(0.0, low - margin);
            high_ = high + margin;
        }
    }

    double X(double value) const {
        const double scaled = logarithmic_ ? std::log10(std::max(value, 1e-12)) : value;
        return left_ + (scaled - low_) / (high_ - low_) * (right_ - left_);
    }

    // Tick values at 1, 2 and 5 times a power of ten.
    std::vector<double> Ticks() const {
        std::vector<double> ticks;
        if (logarithmic_) {
            for (double decade = std::floor(low_); decade <= high_; ++decade) {
                for (const double step : {1.0, 2.0, 5.0}) {
                    const double value = step * std::pow(10.0, decade);
                    if (std::log10(value) >= low_ && std::log10(value) <= high_) {
                        ticks.push_back(value);
                    }
                }
            }
            return ticks;
        }
        const double rough = (high_ - low_) / 8;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        double step = power;
        for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
            step = factor * power;
            if (step >= rough) {
                break;
            }
        }
        for (double value = std::ceil(low_ / step) * step; value <= high_; value += step) {
            ticks.push_back(value);
        }
        return ticks;
    }

    bool Logarithmic() const { return logarithmic_; }

private:
    bool logarithmic_;
    double left_, right_;
    double low_ = 0, high_ = 1;
};

QString TickText(double value) {
    return QString::number(value, 'g', 4);
}

QFont FontOfSize(double pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    return font;
}

// Text from the run's context (the simulator's settings, the host name,
// the device library's file) as the picture shows it: control characters
// escaped as on the terminal, and the two code points that XML cannot
// hold in any form replaced, so that an SVG with them still parses.
QString ShownText(const std::string &text) {
    QString shown = QString::fromStdString(platform::EscapedForTerminal(text));
    for (QChar &character : shown) {
        if (character.unicode() == 0xFFFE || character.unicode() == 0xFFFF) {
            character = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

void DrawText(QPainter &painter, const QRectF &box, int flags, const QString &text) {
    const QFontMetricsF metrics(painter.font());
    painter.drawText(box, flags, metrics.elidedText(text, Qt::ElideMiddle, box.width()));
}

// A value's small, repeatable offset within its row, so that equal times
// do not all fall on one spot.
double Jitter(std::size_t index) {
    const std::uint32_t hashed = static_cast<std::uint32_t>(index) * 2654435761u;
    return static_cast<double>(hashed % 1000) / 1000.0 - 0.5;
}

void DrawRow(QPainter &painter, const TimeAxis &axis, const PlotRow &row, double top) {
    const double middle = top + kRowHeight / 2;
    painter.setFont(FontOfSize(13));
    painter.setPen(Qt::black);
    DrawText(painter, QRectF(8, top, kLeft - 16, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
             ShownText(row.name));

    // The values themselves, or an even sample of them by rank: behind the
    // box when there are many, over it (and larger) when there are few.
    const bool few = row.sampleMs.size() <= 50;
    const auto drawDots = [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(few ? QColor(8, 48, 107, 160) : kDot);
        for (std::size_t i = 0; i < row.sampleMs.size(); ++i) {
            const double y = middle + Jitter(i) * (kRowHeight * (few ? 0.4 : 0.6));
            painter.drawEllipse(QPointF(axis.X(row.sampleMs[i]), y), few ? 3.0 : 1.6,
                                few ? 3.0 : 1.6);
        }
    };
    if (!few) {
        drawDots();
    }
    const double boxHalf = kRowHeight * 0.25;
    painter.setPen(QPen(kInk, 1.2));
    painter.drawLine(QPointF(axis.X(row.minMs), middle),
                     QPointF(axis.X(row.lowerQuartileMs), middle));
    painter.drawLine(QPointF(axis.X(row.upperQuartileMs), middle),
                     QPointF(axis.X(row.maxMs), middle));
    for (const double end : {row.minMs, row.maxMs}) {
        painter.drawLine(QPointF(axis.X(end), middle - boxHalf / 2),
                         QPointF(axis.X(end), middle + boxHalf / 2));
    }
    QColor fill = kBoxFill;
    fill.setAlpha(200);
    painter.setBrush(fill);
    painter.drawRect(QRectF(QPointF(axis.X(row.lowerQuartileMs), middle - boxHalf),
                            QPointF(axis.X(row.upperQuartileMs), middle + boxHalf)));
    painter.setPen(QPen(kInk, 2.5));
    painter.drawLine(QPointF(axis.X(row.medianMs), middle - boxHalf),
                     QPointF(axis.X(row.medianMs), middle + boxHalf));
    if (few) {
        drawDots();
    }
}

void DrawPlot(QPainter &painter, const PlotData &data, double height) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, kWidth, height), Qt::white);

    painter.setPen(Qt::black);
    painter.setFont(FontOfSize(18, true));
    DrawText(painter, QRectF(16, 10, kWidth - 32, 28), Qt::AlignLeft | Qt::AlignVCenter,
             ShownText(data.title));
    painter.setFont(FontOfSize(12));
    painter.setPen(QColor(80, 80, 80));
    DrawText(painter, QRectF(16, 40, kWidth - 32, 20), Qt::AlignLeft | Qt::AlignVCenter,
             ShownText(data.subtitle));

    double low = data.rows.empty() ? 0 : data.rows.front().minMs;
    double high = data.rows.empty() ? 1 : data.rows.front().maxMs;
    for (const PlotRow &row : data.rows) {
        low = std::min(low, row.minMs);
        high = std::max(high, row.maxMs);
    }
    const double plotBottom = kTop + kRowHeight * static_cast<double>(data.rows.size());
    const TimeAxis axis(low, high, kLeft, kWidth - kRight);

    painter.setFont(FontOfSize(11));
    for (const double tick : axis.Ticks()) {
        const double x = axis.X(tick);
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(x, kTop), QPointF(x, plotBottom));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(x, plotBottom), QPointF(x, plotBottom + 5));
        painter.drawText(QRectF(x - 40, plotBottom + 6, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
                         TickText(tick));
    }
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(kLeft, plotBottom), QPointF(kWidth - kRight, plotBottom));

    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        DrawRow(painter, axis, data.rows[i], kTop + kRowHeight * static_cast<double>(i));
    }

    painter.setFont(FontOfSize(13));
    painter.setPen(Qt::black);
    const QString axisLabel = axis.Logarithmic() ? QStringLiteral("milliseconds (logarithmic)")
                                                 : QStringLiteral("milliseconds");
    painter.drawText(QRectF(kLeft, plotBottom + 26, kWidth - kLeft - kRight, 20), Qt::AlignHCenter,
                     axisLabel);
    painter.setFont(FontOfSize(11));
    painter.setPen(QColor(80, 80, 80));
    DrawText(painter, QRectF(16, plotBottom + 52, kWidth - 32, 18), Qt::AlignLeft,
             QStringLiteral("Dot: %1. Box: middle half, line: median, whiskers: min to max.")
                 .arg(ShownText(data.valueLabel)));
}

// Qt draws text only with an application object; without a display it
// uses the offscreen platform.
// Qt draws text only with an application object. Where the program has
// none, one is made on the offscreen platform (no display needed) for the
// picture's time, and Qt's own notes (such as on the runtime folder), which
// are not the program's output, are dropped meanwhile.
class ApplicationForDrawing {
public:
    ApplicationForDrawing() {
        if (QGuiApplication::instance() == nullptr) {
            previousHandler_ = qInstallMessageHandler(Ignore);
            application_.emplace(argumentCount_, arguments_);
        }
    }
    ~ApplicationForDrawing() {
        if (application_) {
            application_.reset();
            qInstallMessageHandler(previousHandler_);
        }
    }
    ApplicationForDrawing(const ApplicationForDrawing &) = delete;
    ApplicationForDrawing &operator=(const ApplicationForDrawing &) = delete;

private:
    static void Ignore(QtMsgType, const QMessageLogContext &, const QString &) {}

    static inline char program_[] = "ostrel-speedtest-cli";
    static inline char platformOption_[] = "-platform";
    static inline char platform_[] = "offscreen";
    static inline char *arguments_[] = {program_, platformOption_, platform_, nullptr};
    static inline int argumentCount_ = 3;
    QtMessageHandler previousHandler_ = nullptr;
    std::optional<QGuiApplication> application_;
};

} // namespace

bool PlotAvailable() {
    return true;
}

std::string RenderPlot(const PlotData &data, PlotFormat format) {
    const ApplicationForDrawing application;
    const double height = kTop + kRowHeight * static_cast<double>(data.rows.size()) + kBottom;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (format == PlotFormat::svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(static_cast<int>(kWidth), static_cast<int>(height)));
        generator.setViewBox(QRectF(0, 0, kWidth, height));
        // The generator writes its title and description as they are,
        // where the text it draws it escapes itself.
        generator.setTitle(ShownText(data.title).toHtmlEscaped());
        generator.setDescription(ShownText(data.subtitle).toHtmlEscaped());
        QPainter painter(&generator);
        DrawPlot(painter, data, height);
    } else {
        // Twice the size in pixels, so the text stays sharp in a report.
        constexpr int kScale = 2;
        QImage image(static_cast<int>(kWidth) * kScale, static_cast<int>(height) * kScale,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.scale(kScale, kScale);
            DrawPlot(painter, data, height);
        }
        if (!image.save(&buffer, "PNG")) {
            throw std::runtime_error("the picture could not be encoded as PNG");
        }
    }
    const QByteArray bytes = buffer.data();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace report
