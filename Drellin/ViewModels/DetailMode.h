#pragma once

#include <QtGlobal>

// Which view the review detail pane shows for the current selection.
enum class DetailMode : quint8 { empty, unitDetail, documentPreview };
