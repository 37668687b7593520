#pragma once
// The adjustment layers' independent reference (scripts/gen_adjustment_reference.py,
// written with colorsys and numpy at build time): named rows of floats.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qorv::testing {

inline std::map<std::string, std::vector<double>> readAdjustmentReference()
{
    std::map<std::string, std::vector<double>> rows;
#ifdef ADJUSTMENT_REFERENCE_PATH
    std::ifstream in(ADJUSTMENT_REFERENCE_PATH);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<double>& values = rows[name];
        double v = 0.0;
        while (words >> v)
            values.push_back(v);
    }
#endif
    return rows;
}

} // namespace qorv::testing
