#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <exception>

// The text of a database failure, shown behind a fixed prefix ("存盘失败!", "删除失败!"):
// when the connection's error collection holds an entry, a line feed and a carriage return,
// the first entry's description, " (错误码:", its native error number and ")"; otherwise the
// failure's own message (empty when there is none).
// connection: the one whose errors are read (default: the client connection adocnClothing).
QString GetADOErrorText(const std::exception* e, const db::Connection* connection = nullptr);
