#pragma once

#include "Drellin/Models/File.h"

#include <QWidget>

#include <optional>

class ScaleButton;

// The settings of one file on the intake screen: a section per translation parameter, a grid
// of choice chips or a free-text box, each written straight into the parameter object.
namespace ParameterPanel {

QWidget *parameterSection(const std::shared_ptr<TranslationParameter> &parameter, QWidget *parent);

// The size line of a file row: bytes, KB or MB in units of 1024.
QString formatFileSize(std::optional<qint64> size);
// The selected choice names and "With context", joined by " • ".
QString getConfigSummary(const File &file);

} // namespace ParameterPanel
