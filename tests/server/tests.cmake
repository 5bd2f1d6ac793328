# The tool server driven by the protocol's official SDK (an npm package that
# scripts/install-node-tools.sh installs); skipped when it is not there.
find_program(KEL_NODE node)
if(KEL_NODE)
  add_test(NAME mcp/sdk_client
           COMMAND ${KEL_NODE} ${CMAKE_CURRENT_LIST_DIR}/mcp/sdk_client.mjs $<TARGET_FILE:kel>)
  set_tests_properties(mcp/sdk_client PROPERTIES LABELS "e2e;server" SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# `kel server` driven by real clients: the protocol client VS Code's
# language client is built on (Node), and Neovim's built-in client.
add_test(NAME server/protocol_client
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/node/run.sh $<TARGET_FILE:kel>)
set_tests_properties(server/protocol_client PROPERTIES LABELS "e2e;server" SKIP_RETURN_CODE 77 TIMEOUT 300)
add_test(NAME server/neovim_client
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/neovim/run.sh $<TARGET_FILE:kel>)
set_tests_properties(server/neovim_client PROPERTIES LABELS "e2e;server" SKIP_RETURN_CODE 77 TIMEOUT 300)
if(KEL_SANITIZE)
  # The sanitizer keeps freed memory aside for a while: what memory the
  # server gives back is measured on the plain build only.
  set_tests_properties(server/protocol_client PROPERTIES ENVIRONMENT KEL_SANITIZED=1)
  if(KEL_NODE)
    set_tests_properties(mcp/sdk_client PROPERTIES ENVIRONMENT KEL_SANITIZED=1)
  endif()
endif()
