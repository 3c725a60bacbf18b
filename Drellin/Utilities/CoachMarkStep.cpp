/*
 * Holds the cards of the built-in tours as fixed lists, one function for each tour. A list is
 * built on the first call and then kept, so the returned reference stays valid and later calls
 * cost nothing. List order is card order, and a card's position is the index a tour running over
 * the list steps through.
 */
#include "CoachMarkStep.h"

using namespace Qt::StringLiterals;

// The cards follow the upload screen from the step indicators to the continue button.
const QList<CoachMarkStep> &CoachMarkStep::uploadTour()
{
    // Each entry fills anchorID, title and description by position. All three are QString, so
    // swapped fields would still compile and show up only as a wrong card. The anchor id has to
    // match the published one exactly, while title and description can be reworded freely.
    static const QList<CoachMarkStep> steps{
        {u"stepIndicators"_s, u"Your Workflow at a Glance"_s,
         u"Four steps guide you from upload through translation and review to export. Complete them in "
         u"order to get your translated files."_s},
        {u"uploadFilesCard"_s, u"Upload Your Files"_s,
         u"Click here to import .txt or .md files from this computer. You can add multiple files and "
         u"configure each one individually."_s},
        {u"appStoreConnectCard"_s, u"App Store Metadata"_s,
         u"Already have App Store Connect credentials set up? Pull your app description, keywords, and "
         u"release notes directly for translation."_s},
        {u"settingsButton"_s, u"Set Up Your API Key"_s,
         u"Open Settings to add your OpenAI API key. Without it the translation step won't run \u2014 this "
         u"is the first thing to configure."_s},
        {u"feedbackButton"_s, u"Send Feedback"_s,
         u"Hit this if something breaks or you have a suggestion. It captures a screenshot of the current "
         u"screen automatically."_s},
        {u"continueButton"_s, u"Ready? Hit Continue"_s,
         u"Once you've added at least one file, this button activates and takes you to language "
         u"selection."_s},
    };
    return steps;
}

// Its last card uses the anchor id "continueButton", as the upload tour's last card does, so that
// id does not tell the two tours apart: renaming it means changing both lists.
const QList<CoachMarkStep> &CoachMarkStep::languagesTour()
{
    static const QList<CoachMarkStep> steps{
        {u"quickSelectButtons"_s, u"Quick Language Presets"_s,
         u"Use these to instantly add all European, Asian, or every supported language to your selection "
         u"\u2014 a great starting point before fine-tuning."_s},
        {u"viewModeToggle"_s, u"Card or Chip View"_s,
         u"Compact shows small chips for fast scanning; Detailed shows speaker counts and usage tips to "
         u"help you decide which languages to include."_s},
        {u"continueButton"_s, u"Start Your Translation"_s,
         u"Select at least one language, then hit Start Translation. The AI will run translations for "
         u"every file \u00d7 language combination you chose."_s},
    };
    return steps;
}

// Goes from the list of files through a single string and the preview controls to the export
// button, so the last card leads on to the next step.
const QList<CoachMarkStep> &CoachMarkStep::reviewTour()
{
    static const QList<CoachMarkStep> steps{
        {u"reviewSidebar"_s, u"Translation Browser"_s,
         u"Your files are listed here. Expand a file to see each individual string that was "
         u"translated."_s},
        {u"reviewFirstUnit"_s, u"Click Any String to Inspect It"_s,
         u"Select a row to open the translation unit dialogue where you can review, edit, and retranslate "
         u"individual strings."_s},
        {u"reviewLanguagePicker"_s, u"Source / Translation Toggle"_s,
         u"Switch between viewing the original source text and the translated version in the document "
         u"preview. Use it to compare how the translation reads in context."_s},
        {u"reviewQualityHighlights"_s, u"Quality Highlights"_s,
         u"Toggle this to color-code every string by its score \u2014 green is great, red needs attention. "
         u"Use it to spot problem areas at a glance."_s},
        {u"reviewExportButton"_s, u"Export When Ready"_s,
         u"Happy with the translations? Hit Export Translations to move to the download step and save or "
         u"push your files."_s},
    };
    return steps;
}

// The cards explain one translated string: its score, running it again, and its translation back
// into the source language.
const QList<CoachMarkStep> &CoachMarkStep::unitDetailTour()
{
    // The score bands (9 to 10, 7 to 8, below 7) are plain words in the first card. Nothing here
    // computes them, so a change to how scores are graded or shown needs this text changed by
    // hand.
    static const QList<CoachMarkStep> steps{
        {u"unitScore"_s, u"Quality Score"_s,
         u"A second AI pass scores every translation 1\u201310 on accuracy, natural flow, and context fit. "
         u"9\u201310 is excellent, 7\u20138 is good, and below 7 means the string likely needs "
         u"attention."_s},
        {u"unitRetranslateButton"_s, u"Retranslate This String"_s,
         u"Runs the AI on just this string again. Add guidance notes \u2014 like \"keep it formal\" or \"max "
         u"20 chars\" \u2014 to steer the result. Keep in mind the score can go up or down; the AI is "
         u"non-deterministic, so a retry isn't guaranteed to improve things."_s},
        {u"unitBackTranslation"_s, u"Accuracy Check"_s,
         u"The translation translated back to the source language. A result that closely matches the "
         u"original is a good sign the meaning was preserved."_s},
    };
    return steps;
}

// The shortest tour, with two cards: the second is the last, so next() on it ends the tour.
const QList<CoachMarkStep> &CoachMarkStep::exportTour()
{
    static const QList<CoachMarkStep> steps{
        {u"exportCards"_s, u"Your Translation Files"_s,
         u"Each card is one file \u00d7 one language. Hit Export to save it to your default folder, or Push "
         u"to App Store if you've connected App Store Connect in Settings."_s},
        {u"startNewTranslation"_s, u"Start Fresh"_s,
         u"Done? This clears everything and starts a new translation session. Make sure you've exported "
         u"all the files you need first."_s},
    };
    return steps;
}
