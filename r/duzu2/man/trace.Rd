\name{trace}
\alias{trace}
\title{The times and values of one trace}
\description{
Reads the times and values of trace \code{id} as a data frame, as
\command{duzu2 trace ACQ ID} writes them. Note that attaching the package masks
\code{\link[base]{trace}} of base R; call that one as \code{base::trace}.
}
\usage{
trace(acq, id, minutes = FALSE, apply_offsets = FALSE)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
  \item{id}{the trace id, a whole number from 0 up, as \code{\link{traces}} lists them.}
  \item{minutes}{\code{TRUE} for the times in minutes instead of seconds
    (\option{--minutes}).}
  \item{apply_offsets}{\code{TRUE} to add the declaration's time offset to every time
    (\option{--apply-offsets}): a time \eqn{t} seconds becomes \eqn{t + 60 \times offset}{t + 60 * offset}.}
}
\details{
A declaration's time offset (\code{offset_min}) is in minutes: the shift that lines a
detector further down the flow path up with the UV detectors. The demo's mass spectrometer has
an offset of -0.1 min, so applying it moves its trace 6 s earlier. Without
\code{apply_offsets} the times are the library's, bit for bit.
}
\value{
A data frame with two columns: the times, named \code{time_s} (or \code{time_min}), and
\code{value}, in the trace's unit. Attributes: \code{unit} (the unit symbol, as in
\code{\link{traces}}), \code{time_unit} (\code{"s"} or \code{"min"}),
\code{time_offsets_applied}, \code{time_offset_min} and \code{trace_id}. A damaged trace with
more times than values (or the reverse) gets \code{NA} in the missing cells.

The columns are the library's own arrays, handed to R without a copy: R reads them in place,
they keep the trace's memory until the last of them is collected, and a column becomes a copy
of its own the first time it is written into (\code{x$value[1] <- 0} changes no other result).
Times in minutes or with the offset applied are computed by the library into a new vector.
}
\section{Errors}{
An id that the acquisition does not declare is a \code{duzu2_index_out_of_range_error}; a
trace whose block is damaged a \code{duzu2_component_error} naming the file and the block.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-trace"), force = TRUE)
acq <- read_acquisition(dir)
uv <- trace(acq, 0)
head(uv)
attr(uv, "unit")
ms <- trace(acq, 3, minutes = TRUE, apply_offsets = TRUE)
ms$time_min[which.max(ms$value)]  # the caffeine apex, lined up with the UV's
close(acq)
}
