/*
 * Fills an account record from JSON and compares two records field by field; parse() starts from
 * an empty record, while fromJson() writes into the existing one.
 */
#include "tmuser.h"

void TmUser::fromJson(const json &object)
{
    JsonRead::get(object, "realname", realname);
    JsonRead::get(object, "mobile", mobile);
    JsonRead::get(object, "hospitalname", hospitalname);
    JsonRead::get(object, "officename", officename);
    JsonRead::get(object, "email", email);
}

TmUser TmUser::parse(const json &object)
{
    TmUser user;
    user.fromJson(object);
    return user;
}

bool TmUser::operator==(const TmUser &o) const
{
    return realname == o.realname && mobile == o.mobile && hospitalname == o.hospitalname
           && officename == o.officename && email == o.email;
}
