// Turns a dialog template into Qt widgets on a page: one widget per control at its converted
// position, carrying its id, visible as the template says.
#pragma once

#include <QWidget>
#include <map>

#include "ui/qt/dialog_units.h"
#include "ui/wizard/dialog_templates.h"

namespace stb {

// The property under which each control keeps its template id.
inline constexpr const char* CONTROL_ID_PROPERTY = "controlId";
// The property under which a picture control keeps its bitmap resource.
inline constexpr const char* PICTURE_RESOURCE_PROPERTY = "pictureResource";

// Builds the template's controls on page in tab order; returns the controls with an id by id.
std::map<int, QWidget*> BuildControls(QWidget& page, const DialogTemplate& dialogTemplate,
                                      const DialogUnits& units);

}  // namespace stb
