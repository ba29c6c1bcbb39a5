#include <iostream>
#include <string>
#include <vector>

#include "tools/kexctl/kexctl.h"

int main(int argc, char** argv) {
  return kex::tools::RunKexctl(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
