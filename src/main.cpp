// Larkpen's entry point: the desktop shell with the application's commands.
#include "assembly/command_table.h"
#include "embedded_assets.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/shell/shell.h"

int main(int argc, char** argv) {
  larkpen::shell::run_app(argc, argv,
                          {larkpen::command_table(), larkpen::embedded::assets(), larkpen::embedded::window_icon(),
                           larkpen::platform::linux_services()});
}
