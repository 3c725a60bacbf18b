#pragma once

#include "Drellin/Utilities/AppAnimation.h"

#include <functional>

class QWidget;

// How layers laid over a screen (a dimmed card, a tour) come and go: they fade while their
// blur settles to sharp, or blur away as they fade out. Under reduce motion only the fade plays,
// with the enter curve standing in for the platform's default animation.
namespace LayerFade {

void show(QWidget *layer, qreal blurRadius, const AppAnimationSpec &spec);
// The layer ends hidden and `done` runs then, unless a later fade of the same layer took over.
void hide(QWidget *layer, qreal blurRadius, const AppAnimationSpec &spec,
          const std::function<void()> &done = {});

// Blurs a screen that a layer covers, live, with the enter curve, and sharpens it again; never
// blurred under reduce motion. Only for a screen the user cannot reach while it is covered:
// scrolled content does not always repaint through the blur.
void blurBehind(QWidget *covered, bool active, qreal radius);

} // namespace LayerFade
