#pragma once

#include <QEasingCurve>

// The application's named animations. Each is a curve and a duration for a
// QPropertyAnimation/QVariantAnimation; the three springs are played as an overshoot-free
// ease-out lasting the spring's response, which is how a critically damped spring looks.
struct AppAnimationSpec
{
    QEasingCurve curve;
    int durationMs{0};
    bool isSpring{false};
};

namespace AppAnimation {

const AppAnimationSpec &enter();
const AppAnimationSpec &exit();
const AppAnimationSpec &inScreen();
const AppAnimationSpec &interactive();
const AppAnimationSpec &hover();
const AppAnimationSpec &micro();
const AppAnimationSpec &progress();
const AppAnimationSpec &stepTransition();

inline constexpr double enterDuration = 0.25;
inline constexpr double exitDuration = 0.25;
inline constexpr double inScreenDuration = 0.3;
inline constexpr double hoverDuration = 0.15;
inline constexpr double microDuration = 0.12;

// The reduce-motion setting of this application (the desktop offers none that Qt can read):
// the user default "reduceMotion". Screens that honour it read it here.
bool reduceMotion();
void setReduceMotion(bool on);

} // namespace AppAnimation

// Direction of the last wizard step change.
enum class NavigationDirection : quint8 { forward, backward };
