#pragma once
#include <string>
#include <utility>
#include <vector>

// The string parameters of one analytics event, in the order they were given.
using AnalyticsParams = std::vector<std::pair<std::string, std::string>>;
