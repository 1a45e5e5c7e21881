#include "questionsource.h"

QuestionSource::~QuestionSource() = default;
