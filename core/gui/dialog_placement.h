// Where a dialog opens. The rule is kept by the dialog and applied at every
// showing, so the dialog opens at the same place each time, wherever the user
// dragged it before. Positions are those of the frame the window manager
// draws around the dialog: the client area is placed inside it by the
// frame's margins (before the dialog was ever framed, those of the window it
// belongs to stand in, and the first showing is corrected once its own are
// known). A later call replaces the dialog's rule.
#pragma once

#include <QPoint>

class QWidget;

namespace kestrin {

// Centres the dialog's frame on the frame of `window` (the main window).
void OpenCentredOn(QWidget* dialog, const QWidget* window);

// Puts the top left corner of the dialog's frame at a screen point.
void OpenAtScreenPoint(QWidget* dialog, QPoint frameTopLeft);

}  // namespace kestrin
