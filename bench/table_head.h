// The head of a Markdown table, as the benchmark prints its tables for the README.
#pragma once

#include <string>
#include <vector>

// The columns, and after them the earlier build's where strBaseline names one.
void PrintTableHead(std::vector<std::string> columns, const std::string& strBaseline,
                    const std::vector<std::string>& earlierColumns);
