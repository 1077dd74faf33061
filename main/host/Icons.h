#pragma once

#include <QIcon>
#include <QString>

namespace rudu::host {

// The program's own pictures, shipped as SVG in the resource ":/rudu/".
// `name` is a picture of the status bar, the navigator and the tool buttons:
// "search", "lock", "password", "delete", "edit", "post", "cancel", "add",
// "menu", "go", "settings", "app".
QIcon glyphIcon(const QString& name);
// The list's picture of a document kind (DocumentKinds.h).
QIcon kindIcon(const QString& kind);

// Makes the resources of this library known (a static library's resources
// are not registered by themselves). Both functions above call it.
void initHostResources();

} // namespace rudu::host

class QAbstractButton;

namespace rudu::host {

// Gives a picture-only button its picture: the picture shows alone, the
// button's text and accessible name are its hint (its tool tip).
void showGlyph(QAbstractButton* button, const QString& name);

} // namespace rudu::host
