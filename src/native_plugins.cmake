# The native plugins the program registers at start, in this order. Each entry:
#   <package name>|<library target>|<registration function>
# The program loads lib<library target>.so from the lib/ directory beside it and
# calls the registration function with a plugin registrar.
set(TESSARYN_NATIVE_PLUGINS
  "tessaryn_core_linux_plugin|tessaryn_core_linux_plugin|tessaryn_core_plugin_register_with_registrar")
