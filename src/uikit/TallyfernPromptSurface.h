#pragma once

#include <QWidget>

namespace tallyfern {

// A floating card: the panel colour clipped to 16-pixel rounded corners, a 1-pixel border over
// its edge and a soft drop shadow (black at 20 %, blurred by 18 pixels, 8 pixels down). Content
// goes into its layout like into any widget.
//
// The rounding, the border and the shadow are drawn by the card's graphics effect, which renders
// the card with its children and then cuts that image to the rounded rectangle with smooth edges:
// children may fill the card edge to edge and still leave the corners round. The shadow lies
// outside the card, so its parent must leave room for it. The card's graphics effect is its own;
// setting another one loses the rounding of the children and the shadow.
class TallyfernPromptSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 16;

    explicit TallyfernPromptSurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tallyfern
