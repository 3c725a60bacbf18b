/*
 * Builds each named animation at its first request and keeps it, so later calls return the same
 * object. Plain ones come from curve(), springs from spring(). The reduce-motion setting does not
 * alter what is returned here: a caller has to ask reduceMotion() itself.
 */
#include "AppAnimation.h"

#include "Platform/UserDefaults.h"

namespace {

const QString reduceMotionKey = QStringLiteral("reduceMotion");

AppAnimationSpec curve(QEasingCurve::Type type, double seconds)
{
    // Seconds become whole milliseconds, with any fraction cut off: 0.25 gives 250.
    return AppAnimationSpec{QEasingCurve(type), int(seconds * 1000), false};
}

// A spring of the given response and damping: the more damped, the closer to a plain
// deceleration; an underdamped one gets a slight overshoot.
AppAnimationSpec spring(double response, double dampingFraction)
{
    // Of the springs below, 0.86 and 0.88 reach the limit and only decelerate, while progress()
    // with 0.8 overshoots.
    QEasingCurve easing(dampingFraction >= 0.85 ? QEasingCurve::OutCubic : QEasingCurve::OutBack);
    // Qt's default overshoot is about 1.7, so 0.6 goes past the end value far less.
    if (dampingFraction < 0.85)
        easing.setOvershoot(0.6);
    return AppAnimationSpec{easing, int(response * 1000), true};
}

} // namespace

namespace AppAnimation {

const AppAnimationSpec &enter()
{
    static const AppAnimationSpec value = curve(QEasingCurve::OutQuad, enterDuration);
    return value;
}

const AppAnimationSpec &exit()
{
    static const AppAnimationSpec value = curve(QEasingCurve::InQuad, exitDuration);
    return value;
}

const AppAnimationSpec &inScreen()
{
    static const AppAnimationSpec value = curve(QEasingCurve::InOutQuad, inScreenDuration);
    return value;
}

const AppAnimationSpec &interactive()
{
    static const AppAnimationSpec value = spring(0.35, 0.86);
    return value;
}

const AppAnimationSpec &hover()
{
    static const AppAnimationSpec value = curve(QEasingCurve::OutQuad, hoverDuration);
    return value;
}

const AppAnimationSpec &micro()
{
    static const AppAnimationSpec value = curve(QEasingCurve::OutQuad, microDuration);
    return value;
}

const AppAnimationSpec &progress()
{
    static const AppAnimationSpec value = spring(0.4, 0.8);
    return value;
}

const AppAnimationSpec &stepTransition()
{
    static const AppAnimationSpec value = spring(0.45, 0.88);
    return value;
}

bool reduceMotion()
{
    // Until a value is stored, motion is not reduced.
    return UserDefaults::standard().boolean(reduceMotionKey).value_or(false);
}

void setReduceMotion(bool on)
{
    UserDefaults::standard().setBool(reduceMotionKey, on);
}

} // namespace AppAnimation
