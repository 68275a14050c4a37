#pragma once

#include <string>
#include <vector>

class QWidget;

namespace corvane::test {

// What a user would see wrong in a laid-out widget and everything shown inside it: a control
// that lies outside its parent, two controls of one parent that overlap, a text that is cut
// off (a label, a button or a check box given less room than its text needs, or a label that
// shortens its text with an ellipsis), or a scroll area that cuts off the side of what it holds.
// `elidable` are the labels meant to shorten a long text (a path, a hunk header), whose shortening
// is no fault. Each fault is one sentence.
std::vector<std::string> layoutFaults(const QWidget& root,
                                      const std::vector<const QWidget*>& elidable = {});

// Runs the layouts that are asked for under `root`, and those they ask for in turn (a row that
// fits its buttons to its width asks again once it has its width), until no widget moves: the
// layout the event loop reaches before it paints.
void settleLayouts(QWidget& root);

}  // namespace corvane::test
