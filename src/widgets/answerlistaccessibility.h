#pragma once

// Screen readers see an answer list as a list labelled by its question, whose children are its
// answers: each a selectable item with its label as name and its place ("2 of 4") as
// description, the chosen one selected and described by its comment too, and a press action
// that does what a click does. Installs the accessibility factory once; every answer list
// calls it.
void installAnswerListAccessibility();
