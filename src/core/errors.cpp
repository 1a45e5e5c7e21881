/*
 * Keeps the message together with a UTF-8 copy whose buffer what() returns.
 */
#include "errors.h"

BrivaneError::BrivaneError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}
