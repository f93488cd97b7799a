\name{duzu2_error}
\alias{duzu2_error}
\alias{duzu2_invalid_argument_error}
\alias{duzu2_not_supported_error}
\alias{duzu2_invalid_operation_error}
\alias{duzu2_index_out_of_range_error}
\alias{duzu2_argument_out_of_range_error}
\alias{duzu2_component_error}
\alias{duzu2_file_system_error}
\alias{duzu2_xml_error}
\alias{duzu2_not_found_error}
\alias{duzu2_data_error}
\alias{duzu2_export_refused_error}
\alias{duzu2_buffer_too_small_error}
\alias{duzu2_out_of_memory_error}
\alias{duzu2_internal_error}
\title{The errors of the duzu2 package}
\description{
Every failure of the DuzU2 library is signalled as an R condition of the class of its kind,
which inherits \code{"duzu2_error"}, \code{"error"} and \code{"condition"}; catch
\code{duzu2_error} to catch them all. \code{conditionMessage(e)} is the library's full
message: the message the \command{duzu2} command's error line gives after the kind, and for a
component error the component's description of the failure with the library's message and
the status after it (\code{"demo.unt: trace block 5: checksum mismatch in bytes 39956 to 42379
(IDispatch error #4, status 0x80040204)"}).
}
\section{Classes}{
\tabular{ll}{
\code{duzu2_invalid_argument_error} \tab an argument the library refuses: a file that does
  not exist, an acquisition that lacks what was asked for, an unknown export format \cr
\code{duzu2_not_supported_error} \tab not one of our files, an unknown file version \cr
\code{duzu2_invalid_operation_error} \tab a request on a closed acquisition \cr
\code{duzu2_index_out_of_range_error} \tab a trace id past the table \cr
\code{duzu2_argument_out_of_range_error} \tab a value outside what the library accepts \cr
\code{duzu2_component_error} \tab a damaged or truncated file \cr
\code{duzu2_file_system_error} \tab a file that could not be found, read or written \cr
\code{duzu2_xml_error} \tab a \file{.kws} sample file that is not a document the library reads \cr
\code{duzu2_not_found_error} \tab a path that names no acquisition (no or several \file{.unt}
  files, another file of the acquisition) \cr
\code{duzu2_data_error} \tab data no result can hold (a spectrum whose length differs from its
  axis) \cr
\code{duzu2_export_refused_error} \tab an export directory that may not be written \cr
\code{duzu2_buffer_too_small_error} \tab a buffer too small (the package never passes one) \cr
\code{duzu2_out_of_memory_error} \tab the acquisition does not fit in memory \cr
\code{duzu2_internal_error} \tab an unexpected failure; the message says what \cr
}
}
\section{Fields}{
Besides \code{message} and \code{call}, a condition holds \code{library_message} (the
library's message alone), \code{kind} (the kind's name as the command prints it, \code{"component error"}), \code{code} (the C library's status code),
\code{description} (for a component error, the component's own description of the failure:
\code{"demo.unt: trace block 5: checksum mismatch in bytes 39956 to 42379"}; else \code{NA}),
\code{status} (for a component error, the component's status as a number, else \code{NA}),
\code{status_hex} (the same as the command writes it, \code{"0x80040204"}), \code{path} (the
file concerned, or \code{NA}) and \code{system_code} (the \code{errno} of a file system error, else 0).
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-errors"), force = TRUE)
acq <- read_acquisition(dir)
e <- tryCatch(trace(acq, 99), duzu2_error = function(e) e)
class(e)
conditionMessage(e)
close(acq)
tryCatch(traces(acq), duzu2_invalid_operation_error = function(e) "closed")
}
