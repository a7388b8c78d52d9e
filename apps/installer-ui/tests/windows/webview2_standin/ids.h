// The IIDs this runtime answers to or asks for.
#pragma once

#include "com.h"

namespace standin::ids {

// Each version of an interface has its own IID, and a host may ask for any of them by
// QueryInterface. The digits must match the host's exactly, or the request ends in E_NOINTERFACE.
inline constexpr IID environment = iid("{B96D755E-0319-4E92-A296-23436F46A1FC}");
inline constexpr IID environment2 = iid("{41F3632B-5EF4-404F-AD82-2D606C5A9A21}");
inline constexpr IID environment3 = iid("{80A22AE3-BE7C-4CE2-AFE1-5A50056CDEEB}");
inline constexpr IID environment4 = iid("{20944379-6DCF-41D6-A0A0-ABC0FC50DE0D}");
inline constexpr IID environment5 = iid("{319E423D-E0D7-4B8D-9254-AE9475DE9B17}");
// Asked for, not answered to: the creation export queries the host's handler for this IID before
// it passes on a finished environment.
inline constexpr IID environment_completed = iid("{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}");

inline constexpr IID controller = iid("{4D00C0D1-9434-4EB6-8078-8697A560334F}");
inline constexpr IID controller2 = iid("{C979903E-D4CA-4228-92EB-47EE3FA96EAB}");
inline constexpr IID controller3 = iid("{F9614724-5D2B-41DC-AEF7-73D62B51543B}");
inline constexpr IID controller4 = iid("{97D418D5-A426-4E49-A151-E1A10F327D9E}");

// Only one version is listed here, unlike the environment, controller and settings groups.
inline constexpr IID web_view = iid("{76ECEACB-0462-4D94-AC83-423A6793775E}");

// All nine belong to one Settings object, which passes the whole list to its ComObject base. A new
// version needs an entry in that list too, besides its constant here.
inline constexpr IID settings = iid("{E562E4F0-D7FA-43AC-8D71-C05150499F00}");
inline constexpr IID settings2 = iid("{EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A}");
inline constexpr IID settings3 = iid("{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}");
inline constexpr IID settings4 = iid("{CB56846C-4168-4D53-B04F-03B6D6796FF2}");
inline constexpr IID settings5 = iid("{183E7052-1D03-43A0-AB99-98E043B66B39}");
inline constexpr IID settings6 = iid("{11CB3ACD-9BC8-43B8-83BF-F40753714F87}");
inline constexpr IID settings7 = iid("{488DC902-35EF-42D2-BC7D-94B65C4BC49C}");
inline constexpr IID settings8 = iid("{9E6B0E8F-86AD-4E81-8147-A9B5EDB68650}");
inline constexpr IID settings9 = iid("{0528A73B-E92D-49F4-927A-E547DDDAA37D}");

// These identify the argument objects passed to event handlers, not the handlers themselves.
inline constexpr IID navigation_starting_args = iid("{5B495469-E119-438A-9B18-7604F25F2E49}");
inline constexpr IID navigation_completed_args = iid("{30D68B7D-20D9-4752-A9CA-EC8448FBB5C1}");
inline constexpr IID web_message_args = iid("{0F99A40C-E962-4207-9E92-E3D542EFF849}");
inline constexpr IID new_window_args = iid("{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}");
inline constexpr IID process_failed_args = iid("{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}");
inline constexpr IID browser_exited_args = iid("{1F00663F-AF8C-4782-9CDD-DD01C52E34CB}");

}  // namespace standin::ids
