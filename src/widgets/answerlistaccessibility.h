#pragma once

// Screen readers see an answer list as a list whose children are its answers: each with its
// label as name, its place ("Answer 2 of 4") as description, and a press action that does what
// a click does. Installs the accessibility factory once; every answer list calls it.
void installAnswerListAccessibility();
