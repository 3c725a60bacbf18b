/*
 * Fades layers in and out, and blurs a widget behind one, through a BlurFadeEffect set on the
 * widget and animated. show and hide share play, while blurBehind drives the blur radius alone. A
 * widget holds one graphics effect, and setting another deletes the one before, so an ending
 * animation checks that its own effect is still in place before removing it.
 */
#include "LayerFade.h"

#include "Drellin/Views/Components/Motion.h"

#include <QPointer>
#include <QWidget>

namespace {

// Plays the layer from `from` to `to` visibility (0 invisible, 1 shown) through an effect that
// is removed again at the end, so the resting layer draws straight to the screen.
void play(QWidget *layer, qreal blurRadius, const AppAnimationSpec &spec, qreal from, qreal to,
          const std::function<void()> &done)
{
    const bool reduced = AppAnimation::reduceMotion();
    auto *effect = new BlurFadeEffect(layer);
    effect->setOpacity(from);
    effect->setBlurRadius(reduced ? 0.0 : blurRadius * (1.0 - from));
    layer->setGraphicsEffect(effect);
    QPointer<QWidget> guard(layer);
    QPointer<BlurFadeEffect> effectGuard(effect);
    // The last argument keeps the fade playing under reduce motion, where it uses the enter
    // animation and no blur.
    Motion::play(
        layer, reduced ? AppAnimation::enter() : spec,
        [effectGuard, blurRadius, reduced, from, to](qreal t) {
            if (!effectGuard)
                return;
            // Blur falls as visibility rises: with a radius of 20, a layer a quarter shown is
            // blurred by 15.
            const qreal shown = from + (to - from) * t;
            effectGuard->setOpacity(shown);
            effectGuard->setBlurRadius(reduced ? 0.0 : blurRadius * (1.0 - shown));
        },
        [guard, effectGuard, done] {
            // A later fade of the same layer has taken over: this one's end is not the layer's.
            if (!guard || !effectGuard || guard->graphicsEffect() != effectGuard)
                return;
            // Comes before done, so a new fade started by the callback keeps the effect it sets.
            guard->setGraphicsEffect(nullptr);
            if (done)
                done();
        },
        false);
}

} // namespace

namespace LayerFade {

void show(QWidget *layer, qreal blurRadius, const AppAnimationSpec &spec)
{
    layer->show();
    layer->raise();
    play(layer, blurRadius, spec, 0.0, 1.0, {});
}

void hide(QWidget *layer, qreal blurRadius, const AppAnimationSpec &spec, const std::function<void()> &done)
{
    QPointer<QWidget> guard(layer);
    // The layer hides only at the end of the fade. If another fade takes the layer over first,
    // neither the hiding nor done happens.
    play(layer, blurRadius, spec, 1.0, 0.0, [guard, done] {
        if (guard)
            guard->hide();
        if (done)
            done();
    });
}

void blurBehind(QWidget *covered, bool active, qreal radius)
{
    auto *effect = qobject_cast<BlurFadeEffect *>(covered->graphicsEffect());
    if (!active || AppAnimation::reduceMotion()) {
        if (!effect)
            return;
        QPointer<QWidget> guard(covered);
        QPointer<BlurFadeEffect> effectGuard(effect);
        // Unblurring starts from the radius reached so far, so a blur stopped at 12 of 20 goes
        // down from 12.
        const qreal from = effect->blurRadius();
        Motion::play(
            effect, AppAnimation::enter(),
            [effectGuard, from](qreal t) {
                if (effectGuard)
                    effectGuard->setBlurRadius(from * (1.0 - t));
            },
            [guard, effectGuard] {
                if (guard && effectGuard && guard->graphicsEffect() == effectGuard)
                    guard->setGraphicsEffect(nullptr);
            },
            false);
        return;
    }
    if (!effect) {
        effect = new BlurFadeEffect(covered);
        covered->setGraphicsEffect(effect);
    }
    QPointer<BlurFadeEffect> effectGuard(effect);
    // Nothing is removed at the end: the effect stays on to hold the blur until a call with active
    // false takes it off.
    Motion::play(
        effect, AppAnimation::enter(),
        [effectGuard, radius](qreal t) {
            if (effectGuard)
                effectGuard->setBlurRadius(radius * t);
        },
        {}, false);
}

} // namespace LayerFade
