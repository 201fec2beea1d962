# Run by CPack as it packs (CPACK_PROJECT_CONFIG_FILE): the package's version is the
# program's with the count of commits it is built from, 2.06+git123, so that a
# package of a later commit always upgrades an installed one; the program's own
# version (its label, --version) stays. Outside a git checkout it is the program's.
execute_process(
  COMMAND git -C "${CPACK_SKYTURN_SOURCE_DIR}" rev-list --count HEAD
  OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
  RESULT_VARIABLE failed)
if(NOT failed AND commits MATCHES "^[0-9]+$")
  set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}+git${commits}")
endif()
