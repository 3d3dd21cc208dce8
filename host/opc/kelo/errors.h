#pragma once
// The failures of the OPC client library. Each is a type of its own with no
// message: callers tell them apart by type. They are thrown with
// BOOST_THROW_EXCEPTION, which adds the throwing function, source file and
// line (boost::get_error_info<boost::throw_function> and its siblings, or
// boost::diagnostic_information for a log line).

#include <exception>

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

namespace kelo {

// The base of every failure of the library.
struct error : virtual std::exception, virtual boost::exception {
    const char* what() const noexcept override { return "kelo::error"; }
};

// The server's object could not be created on its host.
struct create_instance_failed : error {};

}  // namespace kelo
