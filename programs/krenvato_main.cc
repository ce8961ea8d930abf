// krenvato: shrinks PUSALIDE.LOG in the current directory to KRENVATO.LOG.

#include "services/console.h"
#include "tool/command_line.h"
#include "tool/driver.h"

int main(int argc, char** argv) {
  services::console::start();
  tool::run(tool::command_tail(argc, argv));
}
