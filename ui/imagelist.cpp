/*
 * Holds a single icon, made from picture0 by svgIcon, under the given object name.
 */
#include "imagelist.h"

#include "svgpicture.h"

IconSet::IconSet(const QString& name, const QString& picture0, QObject* parent)
    : QObject(parent), picture0_(svgIcon(picture0)) {
    setObjectName(name);
}
