-- One choice per account and vehicle: choosing a vehicle again moves its time on instead of adding
-- a row (one account had stored 2,000), as the list of recent choices needs.

-- The newest choice of each account and vehicle stays.
delete from public.obd_vehicle_selections s
  using public.obd_vehicle_selections newer
  where newer.user_id = s.user_id
    and newer.vehicle_id = s.vehicle_id
    and (newer.selected_at, newer.id) > (s.selected_at, s.id);

alter table public.obd_vehicle_selections
  add constraint obd_vehicle_selections_user_vehicle_key unique (user_id, vehicle_id);

-- The time of a choice is the server's: set on every write, never taken from the caller.
create function catalog_private.obd_vehicle_selection_time()
returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
  new.selected_at := now();
  return new;
end;
$$;

revoke all on function catalog_private.obd_vehicle_selection_time() from public, anon, authenticated;

create trigger obd_vehicle_selections_time
  before insert or update on public.obd_vehicle_selections
  for each row execute function catalog_private.obd_vehicle_selection_time();

-- A repeat updates the caller's own row: its device and, through the trigger, its time.
create policy obd_vehicle_selections_update on public.obd_vehicle_selections
  for update to authenticated
  using (user_id = (select auth.uid()))
  with check (
    user_id = (select auth.uid())
    and exists (select 1 from public.obd_vehicles v where v.id = vehicle_id)
  );
grant update (device_uuid) on public.obd_vehicle_selections to authenticated;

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
  values (p_vehicle_id, p_device_uuid)
  on conflict (user_id, vehicle_id) do update set device_uuid = excluded.device_uuid;
end;
$$;
