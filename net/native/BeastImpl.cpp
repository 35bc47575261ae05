// The compiled part of Asio and Beast, built once for the whole project
// (both libraries are used with separate compilation).
#include <utility>

#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
