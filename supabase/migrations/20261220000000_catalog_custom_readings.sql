-- A catalog profile may carry the driver's own readings beside its ECU list, so a vehicle shared
-- through the catalog brings them along. Each is held to the program's own rules here, whatever
-- a request sends: a bounded list of plain records whose texts and figures stay within bounds.

-- True when `readings` is a list of at most sixteen readings, each with exactly the members the
-- program writes: an id of letters, digits and dashes (no two alike), a name and a unit, one of
-- the eight ECU request headers (7E0 to 7E7), a service 22, 21 or 01 request in upper-case hex,
-- a formula of the characters the program's formulas use, and figures within their ranges.
create function catalog_private.custom_readings_valid(readings jsonb)
returns boolean
language plpgsql
immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  reading jsonb;
  ids text[] := '{}';
  header numeric;
  low numeric;
  high numeric;
  decimals numeric;
  period numeric;
begin
  if jsonb_typeof(readings) is distinct from 'array' or jsonb_array_length(readings) > 16 then
    return false;
  end if;
  for reading in select value from jsonb_array_elements(readings) loop
    if jsonb_typeof(reading) <> 'object'
       or reading - array['id', 'name', 'unit', 'header', 'request', 'formula', 'min', 'max',
                          'decimals', 'periodMs'] <> '{}'::jsonb
       or jsonb_typeof(reading -> 'id') is distinct from 'string'
       or jsonb_typeof(reading -> 'name') is distinct from 'string'
       or jsonb_typeof(reading -> 'unit') is distinct from 'string'
       or jsonb_typeof(reading -> 'request') is distinct from 'string'
       or jsonb_typeof(reading -> 'formula') is distinct from 'string'
       or jsonb_typeof(reading -> 'header') is distinct from 'number'
       or jsonb_typeof(reading -> 'min') is distinct from 'number'
       or jsonb_typeof(reading -> 'max') is distinct from 'number'
       or jsonb_typeof(reading -> 'decimals') is distinct from 'number'
       or jsonb_typeof(reading -> 'periodMs') is distinct from 'number' then
      return false;
    end if;
    if reading ->> 'id' !~ '^[a-z0-9-]{1,40}$'
       or reading ->> 'id' = any (ids)
       or char_length(reading ->> 'name') not between 1 and 120
       or char_length(reading ->> 'unit') > 24
       or reading ->> 'request' !~ '^(22[0-9A-F]{4}|21[0-9A-F]{2}|01[0-9A-F]{2})$'
       or char_length(reading ->> 'formula') not between 1 and 200
       or reading ->> 'formula' !~ '^[A-Za-z0-9 \t+*/%&|^<>(){}:,.-]+$' then
      return false;
    end if;
    ids := ids || (reading ->> 'id');
    header := (reading ->> 'header')::numeric;
    low := (reading ->> 'min')::numeric;
    high := (reading ->> 'max')::numeric;
    decimals := (reading ->> 'decimals')::numeric;
    period := (reading ->> 'periodMs')::numeric;
    if header <> trunc(header) or header not between 2016 and 2023
       or abs(low) > 1e9 or abs(high) > 1e9 or high <= low
       or decimals <> trunc(decimals) or decimals not between 0 and 6
       or period <> trunc(period) or period not between 200 and 3600000 then
      return false;
    end if;
  end loop;
  return true;
end;
$$;

revoke all on function catalog_private.custom_readings_valid(jsonb) from public, anon, authenticated;
grant execute on function catalog_private.custom_readings_valid(jsonb) to anon, authenticated;

-- The profile's members: its ECU list as before and, when present, its readings. Rows saved
-- before keep theirs; every write from now on is checked.
alter table public.obd_vehicles drop constraint obd_vehicles_profile_shape;
alter table public.obd_vehicles
  add constraint obd_vehicles_profile_shape check (
    profile - array['ecus', 'customReadings'] = '{}'::jsonb
    and case when jsonb_typeof(profile -> 'ecus') = 'array'
      then jsonb_array_length(profile -> 'ecus') between 1 and 8
        and not jsonb_path_exists(profile, '$.ecus[*] ? (@.type() != "object")')
      else false end
    and (not (profile ? 'customReadings')
      or catalog_private.custom_readings_valid(profile -> 'customReadings'))
  ) not valid;

-- The procedure keeps a profile's readings beside its ECU list and refuses readings outside the
-- rules with the same sentence as any other faulty profile.
create or replace function public.save_obd_vehicle(
  p_id uuid,
  p_make text,
  p_model text,
  p_year integer,
  p_engine_label text,
  p_name text,
  p_visibility text,
  p_primary_ecu integer,
  p_complete boolean,
  p_duration_seconds double precision,
  p_rpm_max double precision,
  p_speed_max double precision,
  p_profile jsonb,
  p_learning jsonb default null
) returns setof public.obd_vehicle_entry
language plpgsql
security invoker
set search_path = public, pg_temp
as $$
declare
  saved public.obd_vehicle_entry;
  kept jsonb;
begin
  if (select auth.uid()) is null then
    raise exception 'Sign in to save vehicles to the catalog.' using errcode = '42501';
  end if;
  if p_profile is null or jsonb_typeof(p_profile) <> 'object'
     or jsonb_typeof(p_profile -> 'ecus') <> 'array'
     or (p_profile ? 'customReadings'
       and not catalog_private.custom_readings_valid(p_profile -> 'customReadings')) then
    raise exception 'The vehicle profile is incomplete or invalid.' using errcode = '22023';
  end if;
  kept := jsonb_build_object('ecus', p_profile -> 'ecus');
  if p_profile ? 'customReadings' then
    kept := kept || jsonb_build_object('customReadings', p_profile -> 'customReadings');
  end if;

  if p_id is null then
    insert into public.obd_vehicles (
      make, model, year, engine_label, name, visibility, primary_ecu, complete,
      duration_seconds, rpm_max, speed_max, profile, learning)
    values (
      btrim(p_make), btrim(p_model), p_year, coalesce(btrim(p_engine_label), ''), btrim(p_name),
      p_visibility, p_primary_ecu, p_complete, p_duration_seconds, p_rpm_max, p_speed_max,
      kept, p_learning)
    returning id, make, model, year, engine_label, name, visibility, primary_ecu, complete,
      duration_seconds, rpm_max, speed_max, profile, created_at, updated_at
    into saved;
  else
    -- The update rule limits this to the caller's own rows.
    update public.obd_vehicles set
      make = btrim(p_make), model = btrim(p_model), year = p_year,
      engine_label = coalesce(btrim(p_engine_label), ''), name = btrim(p_name),
      visibility = p_visibility, primary_ecu = p_primary_ecu, complete = p_complete,
      duration_seconds = p_duration_seconds, rpm_max = p_rpm_max, speed_max = p_speed_max,
      profile = kept, learning = p_learning
    where id = p_id
    returning id, make, model, year, engine_label, name, visibility, primary_ecu, complete,
      duration_seconds, rpm_max, speed_max, profile, created_at, updated_at
    into saved;
    if not found then
      raise exception 'Vehicle not found.' using errcode = 'P0002';
    end if;
  end if;

  return next saved;
end;
$$;
