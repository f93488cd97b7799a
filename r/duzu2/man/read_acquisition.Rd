\name{read_acquisition}
\alias{read_acquisition}
\alias{close.duzu2_acquisition}
\alias{is_open}
\alias{print.duzu2_acquisition}
\title{Open a liquid-chromatography acquisition}
\description{
Opens the acquisition at \code{path} through the DuzU2 C library. An acquisition is a
directory holding one \file{.unt} trace file and, optionally, a \file{.u2} spectra file of the
same base name, \file{sampleinfo.xml} and one \file{.kws} sample file. The files are opened
read-only and read afresh by every request.
}
\usage{
read_acquisition(path)
\method{close}{duzu2_acquisition}(con, ...)
is_open(acq)
}
\arguments{
  \item{path}{the \file{.unt} file, or the directory holding exactly one \file{.unt} file.}
  \item{con, acq}{an acquisition from \code{read_acquisition}.}
  \item{...}{not used.}
}
\value{
\code{read_acquisition} returns an object of class \code{"duzu2_acquisition"}: a list of
\code{handle} (the library's handle, an external pointer) and \code{path} (as given).
\code{close} releases the files at once and returns \code{NULL} invisibly; every later request
on the acquisition is a \code{duzu2_invalid_operation_error}, and closing again does nothing.
An acquisition that is not closed is closed by the garbage collector once nothing refers to it
any more, and at the end of the session. \code{is_open} says whether it is still open.
}
\section{Errors}{
A directory without a \file{.unt} file or with several, or another file of the acquisition, is
a \code{duzu2_not_found_error}; a file that does not exist a
\code{duzu2_invalid_argument_error}; a damaged or truncated file a
\code{duzu2_component_error}. See \link{duzu2_error}.
}
\seealso{
\code{\link{traces}}, \code{\link{trace}}, \code{\link{spectra}}, \code{\link{method}},
\code{\link{sample_info}}, \code{\link{export_acquisition}}, \code{\link{write_demo}}.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-open"), force = TRUE)
acq <- read_acquisition(dir)
acq
is_open(acq)
close(acq)
is_open(acq)
}
