// SPDX-License-Identifier: MIT
// Telling a screen reader that what it says of a shown row has changed.
#pragma once

class QAbstractItemView;
class QModelIndex;

// The row (an index of the view's model) is described anew: its cell in the
// view's first column changed description. Nothing while no screen reader
// listens, nor for a row the view does not show.
void announceDescriptionChange(QAbstractItemView* view, const QModelIndex& row);
