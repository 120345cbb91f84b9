/*
 * Prints a Markdown table's head: a row of names, then a rule with one ---| per column; {"a","b"}
 * gives "| a | b |" and "|---|---|".
 */
#include "table_head.h"

#include <cstdio>

void PrintTableHead(std::vector<std::string> columns, const std::string& strBaseline,
                    const std::vector<std::string>& earlierColumns) {
    if (!strBaseline.empty())
        columns.insert(columns.end(), earlierColumns.begin(), earlierColumns.end());
    std::string strNames = "|", strRule = "|";
    for (const std::string& strColumn : columns) {
        strNames.append(" ").append(strColumn).append(" |");
        strRule.append("---|");
    }
    std::printf("%s\n%s\n", strNames.c_str(), strRule.c_str());
    std::fflush(stdout);
}
