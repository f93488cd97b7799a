# The failures of the DuzU2 library as R conditions: one class per kind of failure, all
# inheriting "duzu2_error", with the library's full message.

# The condition class of each of the library's status codes (duzu2_status in duzu2/duzu2.h), in
# the order of their codes from 1.
.error_classes <- c(
  "duzu2_invalid_argument_error",      # 1 invalid argument
  "duzu2_not_supported_error",         # 2 not supported
  "duzu2_invalid_operation_error",     # 3 invalid operation
  "duzu2_index_out_of_range_error",    # 4 index out of range
  "duzu2_argument_out_of_range_error", # 5 argument out of range
  "duzu2_component_error",             # 6 component error: a damaged or truncated file
  "duzu2_file_system_error",           # 7 file system error
  "duzu2_xml_error",                   # 8 XML error: the .kws sample file
  "duzu2_not_found_error",             # 9 the path names no acquisition
  "duzu2_data_error",                  # 10 data error
  "duzu2_export_refused_error",        # 11 the export may not write there
  "duzu2_buffer_too_small_error",      # 12 buffer too small (never reached from R)
  "duzu2_out_of_memory_error",         # 13 out of memory
  "duzu2_internal_error"               # 14 internal error
)

# The condition for one failure: `code` the library's status code, `kind` its name as the
# duzu2 command prints it, `message` the library's message; for a component error `description` is
# the component's own description of the failure and `status` its status; `path` the file the
# failure concerns, `system_code` the errno of a file system error.
.duzu2_condition <- function(code, kind, message, description = NA_character_,
                             status = NA_real_, path = NA_character_, system_code = 0L,
                             call = NULL) {
  class <- if (code >= 1L && code <= length(.error_classes)) {
    .error_classes[[code]]
  } else {
    "duzu2_internal_error"
  }
  full <- message
  if (!is.na(description) && nzchar(description) && !grepl(description, message, fixed = TRUE)) {
    # A component error in full: the component's description of the failure, then the
    # library's message and the status, as the Python package words it.
    full <- sprintf("%s (%s, status %s)", description, message, .hex_status(status))
  }
  structure(
    class = c(class, "duzu2_error", "error", "condition"),
    list(message = full, library_message = message, call = call, kind = kind,
         code = as.integer(code),
         description = description, status = status, status_hex = .hex_status(status),
         path = path,
         system_code = as.integer(system_code))
  )
}

# Called by the package's C code with the library's last error: signals it.
.duzu2_raise <- function(code, kind, message, description, status, path, system_code) {
  stop(.duzu2_condition(code, kind, message, description, status, path, system_code))
}

# A failure the package itself finds before calling the library (a closed acquisition, an
# argument of the wrong type), of the library's kind `kind` by name.
.duzu2_fail <- function(kind, fmt, ...) {
  codes <- c("invalid argument" = 1L, "invalid operation" = 3L, "data error" = 10L)
  stop(.duzu2_condition(codes[[kind]], kind, sprintf(fmt, ...), call = sys.call(-1)))
}

# A component's status as the command writes it, "0x80040204" (R's integers are signed).
.hex_status <- function(status) {
  if (is.na(status)) {
    return(NA_character_)
  }
  sprintf("0x%04x%04x", as.integer(status %/% 65536), as.integer(status %% 65536))
}
