#pragma once

#include <QWidget>

namespace tallyfern {

// A floating card: the panel colour clipped to 16-pixel rounded corners, a 1-pixel border and a
// soft drop shadow. Content goes into its layout like into any widget.
class TallyfernPromptSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 16;

    explicit TallyfernPromptSurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace tallyfern
