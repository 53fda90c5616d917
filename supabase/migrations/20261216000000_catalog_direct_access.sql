-- The catalog as the API exposes it to anyone holding the publishable key: direct table requests
-- must keep the same rules as the three procedures. Account ids and learning data stay inside the
-- database, the bookkeeping columns are the database's own, every account's rows are bounded, the
-- caller's own vehicles are always listed, and a choice needs a vehicle the caller may see.

-- Helpers that must see past the row-level rules, in a schema the API does not expose.
create schema catalog_private;
revoke all on schema catalog_private from public;
grant usage on schema catalog_private to anon, authenticated;

-- The caller's own vehicle ids; nothing about anyone else's rows.
create function catalog_private.own_obd_vehicle_ids()
returns setof uuid
language sql
stable
security definer
set search_path = ''
as $$
  select v.id from public.obd_vehicles v where v.owner_id = (select auth.uid());
$$;

revoke all on function catalog_private.own_obd_vehicle_ids() from public, anon, authenticated;
grant execute on function catalog_private.own_obd_vehicle_ids() to anon, authenticated;

-- Rows written before these rules: no time in the future, only the ECU list in a profile, and
-- learning data (which nothing reads) dropped unless it is a learning record within the row's
-- 256 KB.
update public.obd_vehicles set
  created_at = least(created_at, now()),
  updated_at = least(updated_at, now())
where created_at > now() or updated_at > now();

update public.obd_vehicles set profile = jsonb_build_object('ecus', profile -> 'ecus')
where profile - 'ecus' <> '{}'::jsonb;

update public.obd_vehicles set learning = null
where learning is not null
  and (jsonb_typeof(learning) <> 'object'
    or jsonb_typeof(learning -> 'rows') is distinct from 'array'
    or jsonb_array_length(case when jsonb_typeof(learning -> 'rows') = 'array' then learning -> 'rows' end) > 2048
    or octet_length(profile::text) + octet_length(learning::text) > 262144);

-- A profile holds exactly its ECU list of one to eight ECU entries (a vehicle answers from at most
-- eight ECUs); rows saved before keep theirs, every write from now on is checked. Learning data
-- is the program's learning record, and a row's JSON stays within the 256 KB a profile alone was
-- allowed before.
alter table public.obd_vehicles
  add constraint obd_vehicles_profile_shape check (
    profile - 'ecus' = '{}'::jsonb
    and case when jsonb_typeof(profile -> 'ecus') = 'array'
      then jsonb_array_length(profile -> 'ecus') between 1 and 8
        and not jsonb_path_exists(profile, '$.ecus[*] ? (@.type() != "object")')
      else false end
  ) not valid;
alter table public.obd_vehicles
  add constraint obd_vehicles_learning_shape check (
    learning is null
    or case when jsonb_typeof(learning -> 'rows') = 'array'
      then jsonb_array_length(learning -> 'rows') <= 2048
      else false end
  ),
  add constraint obd_vehicles_json_size check (
    octet_length(profile::text) + coalesce(octet_length(learning::text), 0) <= 262144
  );

-- Who owns a row and when it was written are set here, whatever a request sends. A new row
-- counts against its owner's limit, as many vehicles as the program keeps on a computer; the
-- owner's lock keeps two saves at once from both passing it.
create function catalog_private.stamp_obd_vehicle()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  vehicle_limit constant integer := 50;
begin
  if tg_op = 'INSERT' then
    new.id := gen_random_uuid();
    new.owner_id := (select auth.uid());
    new.created_at := now();
    new.updated_at := now();
    if new.owner_id is null then
      raise exception 'Sign in to save vehicles to the catalog.' using errcode = '42501';
    end if;
    perform pg_advisory_xact_lock(hashtextextended(new.owner_id::text, 0));
    if (select count(*) from public.obd_vehicles v where v.owner_id = new.owner_id)
        >= vehicle_limit then
      raise exception 'This account already keeps % vehicles in the catalog, the most it may keep.',
        vehicle_limit;
    end if;
  else
    new.id := old.id;
    new.owner_id := old.owner_id;
    new.created_at := old.created_at;
    new.updated_at := now();
  end if;
  return new;
end;
$$;

revoke all on function catalog_private.stamp_obd_vehicle() from public, anon, authenticated;

create trigger obd_vehicles_stamp
  before insert or update on public.obd_vehicles
  for each row execute function catalog_private.stamp_obd_vehicle();

-- The rules read auth.uid() once per statement, not once per row.
alter policy obd_vehicles_read on public.obd_vehicles
  using (visibility = 'published' or owner_id = (select auth.uid()));
alter policy obd_vehicles_insert on public.obd_vehicles
  with check (owner_id = (select auth.uid()));
alter policy obd_vehicles_update on public.obd_vehicles
  using (owner_id = (select auth.uid()))
  with check (owner_id = (select auth.uid()));
alter policy obd_vehicles_delete on public.obd_vehicles
  using (owner_id = (select auth.uid()));
alter policy obd_vehicle_selections_read on public.obd_vehicle_selections
  using (user_id = (select auth.uid()));
-- A choice names a vehicle the caller may see; the foreign key alone would accept any that exists.
alter policy obd_vehicle_selections_insert on public.obd_vehicle_selections
  with check (
    user_id = (select auth.uid())
    and exists (select 1 from public.obd_vehicles v where v.id = vehicle_id)
  );

-- Column by column: what the catalog shows may be read, the content may be written, and the
-- owner's account id and the learning data are never read through the API.
revoke all on public.obd_vehicles, public.obd_vehicle_selections from public, anon, authenticated;
grant select (id, make, model, year, engine_label, name, visibility, primary_ecu, complete,
  duration_seconds, rpm_max, speed_max, profile, created_at, updated_at)
  on public.obd_vehicles to anon, authenticated;
grant insert (make, model, year, engine_label, name, visibility, primary_ecu, complete,
  duration_seconds, rpm_max, speed_max, profile, learning)
  on public.obd_vehicles to authenticated;
grant update (make, model, year, engine_label, name, visibility, primary_ecu, complete,
  duration_seconds, rpm_max, speed_max, profile, learning)
  on public.obd_vehicles to authenticated;
grant delete on public.obd_vehicles to authenticated;
grant select on public.obd_vehicle_selections to authenticated;
grant insert (vehicle_id, device_uuid) on public.obd_vehicle_selections to authenticated;

-- The procedures keep their parameters and answers; they now leave the bookkeeping columns to the
-- trigger and read only the columns granted above.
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
begin
  if (select auth.uid()) is null then
    raise exception 'Sign in to save vehicles to the catalog.' using errcode = '42501';
  end if;
  if p_profile is null or jsonb_typeof(p_profile) <> 'object'
     or jsonb_typeof(p_profile -> 'ecus') <> 'array' then
    raise exception 'The vehicle profile is incomplete or invalid.' using errcode = '22023';
  end if;

  if p_id is null then
    insert into public.obd_vehicles (
      make, model, year, engine_label, name, visibility, primary_ecu, complete,
      duration_seconds, rpm_max, speed_max, profile, learning)
    values (
      btrim(p_make), btrim(p_model), p_year, coalesce(btrim(p_engine_label), ''), btrim(p_name),
      p_visibility, p_primary_ecu, p_complete, p_duration_seconds, p_rpm_max, p_speed_max,
      jsonb_build_object('ecus', p_profile -> 'ecus'), p_learning)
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
      profile = jsonb_build_object('ecus', p_profile -> 'ecus'), learning = p_learning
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

-- The caller's own matching vehicles first, all of them, then others' published ones, newest
-- first; at most 200 in all. A busy publisher cannot push anyone's own vehicles out of their list.
create or replace function public.list_obd_vehicles(p_search text default '')
returns setof public.obd_vehicle_entry
language sql
stable
security invoker
set search_path = public, pg_temp
as $$
  select v.id, v.make, v.model, v.year, v.engine_label, v.name, v.visibility, v.primary_ecu,
         v.complete, v.duration_seconds, v.rpm_max, v.speed_max, v.profile, v.created_at,
         v.updated_at
  from public.obd_vehicles v
  left join catalog_private.own_obd_vehicle_ids() as own (id) on own.id = v.id
  where (v.visibility = 'published' or own.id is not null)
    and (
      coalesce(btrim(p_search), '') = ''
      or strpos(lower(v.make), lower(btrim(p_search))) > 0
      or strpos(lower(v.model), lower(btrim(p_search))) > 0
      or strpos(lower(v.name), lower(btrim(p_search))) > 0
    )
  order by (own.id is not null) desc, v.updated_at desc, v.id
  limit 200;
$$;

-- Records that the caller chose a vehicle they may see.
create or replace function public.select_obd_vehicle(p_vehicle_id uuid, p_device_uuid text default null)
returns void
language plpgsql
security invoker
set search_path = public, pg_temp
as $$
begin
  if (select auth.uid()) is null then
    raise exception 'Sign in to use catalog vehicles.' using errcode = '42501';
  end if;
  if not exists (select 1 from public.obd_vehicles where id = p_vehicle_id) then
    raise exception 'Vehicle not found.' using errcode = 'P0002';
  end if;
  insert into public.obd_vehicle_selections (vehicle_id, device_uuid)
  values (p_vehicle_id, p_device_uuid);
end;
$$;
